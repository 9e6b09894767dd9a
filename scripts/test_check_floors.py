#!/usr/bin/env python3
"""Tests of check-floors.py on small trees written into a temporary folder."""
import importlib.util
import os
import tempfile
import unittest

_spec = importlib.util.spec_from_file_location("check_floors", os.path.join(os.path.dirname(__file__), "check-floors.py"))
floors = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(floors)

SHELL_RULE = {
    "name": "shell",
    "covers": ["Runtime"],
    "except": ["Runtime/WindowsPlayer", "Runtime/PlayerMain.cpp"],
    "forbids": ["Runtime/WindowsPlayer"],
    "rule": "No lower floor includes the shell.",
}
DEVICE_RULE = {
    "name": "device",
    "covers": ["Runtime/GfxDevice"],
    "except": [],
    "forbids": ["Runtime/Shaders", "Runtime/Textures"],
    "rule": "The device includes nothing above it.",
}


class TreeTestCase(unittest.TestCase):
    """A test on a small tree written into a temporary folder."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)


class FloorCheckTests(TreeTestCase):
    def setUp(self):
        super().setUp()
        self.write("Runtime/WindowsPlayer/ScreenManagerWin.h", "#pragma once\n")
        self.write("Runtime/WindowsPlayer/PlayerLoop.cpp", '#include "Input/InputManager.h"\n')
        self.write("Runtime/Input/InputManager.h", "#pragma once\n")
        self.write("Runtime/Shaders/GraphicsCaps.h", "#pragma once\n")
        self.write("Runtime/PlayerMain.cpp", '#include "WindowsPlayer/ScreenManagerWin.h"\n')

    def test_a_clean_tree_passes_and_the_shell_and_the_executable_may_include_anything(self):
        self.write("Runtime/Input/GUIEventManager.cpp", '#include "Input/InputManager.h"\n#include <vector>\n')
        self.assertEqual(floors.check(self.root, [SHELL_RULE], {}), [])

    def test_every_spelling_of_a_shell_include_below_it_is_found_with_the_rule(self):
        cases = [
            ('#include "WindowsPlayer/ScreenManagerWin.h"\n', "Runtime/Input/A.cpp"),
            ('#  include <Runtime/WindowsPlayer/ScreenManagerWin.h>\n', "Runtime/Input/B.h"),
            ('#include "../WindowsPlayer/ScreenManagerWin.h"\n', "Runtime/Input/C.cpp"),
            ('#include "../../WindowsPlayer/ScreenManagerWin.h"\n', "Runtime/Input/Sub/D.inl"),
        ]
        for text, path in cases:
            self.write(path, "// a floor below the shell\n" + text)
        findings = floors.check(self.root, [SHELL_RULE], {})
        self.assertEqual(len(findings), len(cases), findings)
        for (_, path), finding in zip(sorted(cases, key=lambda c: c[1]), findings):
            self.assertTrue(finding.startswith(path + ": includes Runtime/WindowsPlayer/ScreenManagerWin.h."), finding)
            self.assertTrue(finding.endswith("No lower floor includes the shell."), finding)

    def test_tests_fuzz_drivers_and_lookalike_names_are_not_breaches(self):
        self.write("Runtime/Input/Tests/ImeTests.cpp", '#include "WindowsPlayer/ScreenManagerWin.h"\n')
        self.write("Runtime/Input/Fuzz/InputFuzzer.cc", '#include "WindowsPlayer/ScreenManagerWin.h"\n')
        self.write("Runtime/WindowsPlayerTools/Tool.h", "#pragma once\n")
        self.write("Runtime/Input/E.cpp", '#include "WindowsPlayerTools/Tool.h"\n// #include "WindowsPlayer/X.h" in a comment\n')
        self.assertEqual(floors.check(self.root, [SHELL_RULE], {}), [])

    def test_a_pending_file_is_tolerated_until_it_keeps_the_rule(self):
        self.write("Runtime/Input/F.cpp", '#include "WindowsPlayer/ScreenManagerWin.h"\n')
        self.assertEqual(floors.check(self.root, [SHELL_RULE], {"shell": ["Runtime/Input/F.cpp"]}), [])
        self.write("Runtime/Input/F.cpp", '#include "Input/InputManager.h"\n')
        findings = floors.check(self.root, [SHELL_RULE], {"shell": ["Runtime/Input/F.cpp"]})
        self.assertEqual(len(findings), 1)
        self.assertIn("Runtime/Input/F.cpp: keeps the 'shell' rule now", findings[0])

    def test_a_second_rule_is_one_more_entry(self):
        self.write("Runtime/GfxDevice/GfxDevice.cpp", '#include "Shaders/GraphicsCaps.h"\n#include "Input/InputManager.h"\n')
        findings = floors.check(self.root, [SHELL_RULE, DEVICE_RULE], {})
        self.assertEqual(findings, ["Runtime/GfxDevice/GfxDevice.cpp: includes Runtime/Shaders/GraphicsCaps.h. "
                                    "The device includes nothing above it."])

    def test_a_subsystem_that_depends_on_the_shell_in_its_build_file_is_found(self):
        self.write("Runtime/Input/CMakeLists.txt", "qorva_add_globbed_subsystem(Input DEPENDS qorva_WindowsPlayer qorva_Foundation)\n")
        self.write("Runtime/GfxDevice/CMakeLists.txt", "# qorva_WindowsPlayer in a comment\n"
                   "qorva_link_given_services(qorva_GfxDevice qorva_WindowsPlayer)\n")
        self.write("Runtime/WindowsPlayer/CMakeLists.txt", "qorva_add_subsystem(WindowsPlayer DEPENDS qorva_Input)\n")
        findings = floors.check(self.root, [SHELL_RULE], {})
        # The given service links the shell into the device's test programs: found as well.
        self.assertEqual(len(findings), 2, findings)
        self.assertTrue(findings[0].startswith("Runtime/GfxDevice/CMakeLists.txt:2: depends on qorva_WindowsPlayer."), findings[0])
        self.assertTrue(findings[1].startswith("Runtime/Input/CMakeLists.txt:1: depends on qorva_WindowsPlayer."), findings[1])


class FloorOrderTests(TreeTestCase):
    """The general rule over the folders of QORVA_SUBSYSTEMS."""

    def setUp(self):
        super().setUp()
        self.write("CMakeLists.txt", "# set(QORVA_SUBSYSTEMS Commented Out)\n"
                   "set(QORVA_SUBSYSTEMS\n  Foundation Math Platform/Kit\n  Shaders ScriptingBindings Shaders/Tinctor Net)\n"
                   "list(APPEND QORVA_SUBSYSTEMS Shell)\n")
        for path in ("Runtime/Foundation/Log.h", "Runtime/Math/Rect.h", "Platform/Kit/Kit.h", "Runtime/Shaders/Shader.h",
                     "artifacts/generated/common/runtime/BindingSupport.h", "Runtime/Shaders/Tinctor/Lexer.h", "Runtime/Net/Ping.h",
                     "Runtime/Shell/Loop.h"):
            self.write(path, "#pragma once\n")

    def test_the_list_is_read_in_order_with_its_appended_entries(self):
        self.assertEqual(floors.subsystem_list(self.root),
                         ["Foundation", "Math", "Platform/Kit", "Shaders", "ScriptingBindings", "Shaders/Tinctor", "Net", "Shell"])

    def test_includes_of_earlier_folders_and_the_own_pass_and_later_ones_are_found(self):
        self.write("Runtime/Math/Vector.cpp", '#include "Math/Rect.h"\n#include "Foundation/Log.h"\n#include <vector>\n')
        self.write("Runtime/Shell/Loop.cpp", '#include "Net/Ping.h"\n#include "Shaders/Tinctor/Lexer.h"\n#include "Platform/Kit/Kit.h"\n')
        self.write("Runtime/Net/Tests/PingTests.cpp", '#include "Shell/Loop.h"\n')  # tests may reach any floor
        self.write("Runtime/Math/Bad.h", '#include "../Shaders/Shader.h"\n')
        self.write("Platform/Kit/Kit.cpp", '#include "Math/Rect.h"\n#include "Runtime/Net/Ping.h"\n')
        self.write("artifacts/generated/common/runtime/PingBindings.cpp", '#include "BindingSupport.h"\n#include "Net/Ping.h"\n')
        findings = floors.check(self.root, [], {}, {})
        self.assertEqual([f.split(". ")[0] for f in findings], [
            "Platform/Kit/Kit.cpp: includes Runtime/Net/Ping.h",
            "Runtime/Math/Bad.h: includes Runtime/Shaders/Shader.h",
            "artifacts/generated/common/runtime/PingBindings.cpp: includes Runtime/Net/Ping.h",
        ], findings)
        self.assertTrue(all(f.endswith(floors.ORDER_RULE) for f in findings), findings)

    def test_a_file_belongs_to_the_deepest_listed_folder_that_holds_it(self):
        # Shaders/Tinctor comes after Shaders and after the bindings: it may include both, they not it.
        self.write("Runtime/Shaders/Tinctor/Parser.cpp", '#include "Shaders/Shader.h"\n#include "artifacts/generated/common/runtime/BindingSupport.h"\n')
        self.write("Runtime/Shaders/Material.cpp", '#include "Shaders/Tinctor/Lexer.h"\n')
        findings = floors.check(self.root, [], {}, {})
        self.assertEqual(len(findings), 1, findings)
        self.assertTrue(findings[0].startswith("Runtime/Shaders/Material.cpp: includes Runtime/Shaders/Tinctor/Lexer.h."))

    def test_exceptions_are_tolerated_while_they_break_the_rule_and_at_most_two_stand(self):
        self.write("Runtime/Math/Bad.h", '#include "Net/Ping.h"\n')
        self.assertEqual(floors.check(self.root, [], {}, {"Runtime/Math/Bad.h": "why"}), [])
        stale = floors.check(self.root, [], {}, {"Runtime/Math/Bad.h": "why", "Runtime/Math/Rect.h": "why"})
        self.assertEqual(len(stale), 1, stale)
        self.assertIn("Runtime/Math/Rect.h: keeps the order now", stale[0])
        three = {"Runtime/Math/Bad.h": "a", "Runtime/Math/Rect.h": "b", "Runtime/Foundation/Log.h": "c"}
        too_many = floors.check(self.root, [], {}, three)
        self.assertEqual(len(too_many), 1, too_many)
        self.assertIn("3 exceptions to the order; at most 2", too_many[0])

    def test_the_tree_itself_keeps_the_order_with_at_most_two_exceptions_each_with_its_reason(self):
        self.assertLessEqual(len(floors.ORDER_EXCEPTIONS), floors.MAX_ORDER_EXCEPTIONS)
        self.assertTrue(all(len(reason) > 20 for reason in floors.ORDER_EXCEPTIONS.values()))
        source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.assertEqual(floors.order_findings(source_root, floors.ORDER_EXCEPTIONS), [])


if __name__ == "__main__":
    unittest.main()
