#!/usr/bin/env python3
"""Tests of the binding generator: what it writes, what it refuses, and that a native body whose
signature differs from its declaration does not compile."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_bindings  # noqa: E402

TYPES = 'value Vector3 Vector3f\nvalue Record RecordNative result\nenum LogType\n'
# What the generated header needs of the engine's types, for compiling bodies alone.
TYPES_HEADER = '''#pragma once
#include <cstdint>
struct MonoObject; struct MonoString; struct MonoArray;
struct Vector3f { float x, y, z; };
'''


class GeneratorTest(unittest.TestCase):
    def run_generator(self, declarations, entries='entry T\n'):
        folder = tempfile.mkdtemp()
        decl = os.path.join(folder, 'decl')
        os.makedirs(decl)
        with open(os.path.join(decl, 'types.bindings'), 'w') as f:
            f.write(TYPES)
        with open(os.path.join(decl, 'a.bindings'), 'w') as f:
            f.write(declarations)
        with open(os.path.join(decl, 'RegistrationList.bindings'), 'w') as f:
            f.write(entries)
        out = os.path.join(folder, 'out')
        generate_bindings.kinds.clear()
        generate_bindings.internal_classes.clear()
        generate_bindings.returnable.clear()
        generate_bindings.generate(decl, out, os.path.join(out, 'B.gen.cs'))
        read = lambda name: open(os.path.join(out, name)).read()
        return out, read

    def test_tables_prototypes_and_managed_declarations(self):
        out, read = self.run_generator(
            'table T\nclass Thing\n'
            'instance private void INTERNAL_get_position(out Vector3 value) = Thing_GetPosition\n'
            'instance public int get_count() = Thing_GetCount\n'
            'instance public void set_count(int value) = Thing_SetCount\n'
            'static public void Log(LogType type, string text) = Thing_Log\n'
            'static public void LogAgain(LogType type, string text) = Thing_Log\n'
            'static public bool get_ready() = false\n')
        header = read('CoreBindings.gen.h')
        self.assertIn('void Thing_GetPosition(MonoObject* self, Vector3f* value);', header)
        self.assertIn('int32_t Thing_GetCount(MonoObject* self);', header)
        self.assertIn('void Thing_Log(int32_t type, MonoString* text);', header)
        self.assertEqual(header.count('Thing_Log('), 1, 'a shared body is declared once')
        tables = read('CoreBindingTables.gen.cpp')
        names = [line.strip() for line in tables.splitlines() if line.strip().startswith('"QorvaEngine.')]
        self.assertEqual(names, ['"QorvaEngine.Thing::INTERNAL_get_position",', '"QorvaEngine.Thing::get_count",',
                                 '"QorvaEngine.Thing::set_count",', '"QorvaEngine.Thing::Log",',
                                 '"QorvaEngine.Thing::LogAgain",', '"QorvaEngine.Thing::get_ready",'])
        self.assertIn('reinterpret_cast<const void*>(&BindingReturnFalse)', tables)
        self.assertIn('SetCoreBindingGroup(0, kNames0, kFunctions0);  // T', tables)
        cs = read('B.gen.cs')
        self.assertIn('extern void INTERNAL_get_position(out Vector3 value);', cs)
        self.assertIn('public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; '
                      '[MethodImpl(MethodImplOptions.InternalCall)] set; }', cs)
        self.assertIn('public static extern bool ready {', cs)

    def test_a_class_of_another_root_namespace_keeps_its_name(self):
        _, read = self.run_generator('table T\nclass QorvaEngineInternal.Debugging static\nstatic public void Stop() = empty\n'
                                     'class Rendering.Thing\nstatic public void Go() = empty\n')
        tables = read('CoreBindingTables.gen.cpp')
        self.assertIn('"QorvaEngineInternal.Debugging::Stop",', tables)
        self.assertIn('"QorvaEngine.Rendering.Thing::Go",', tables)
        cs = read('B.gen.cs')
        self.assertIn('namespace QorvaEngineInternal\n{\n    public static partial class Debugging', cs)
        self.assertIn('namespace QorvaEngine.Rendering\n{\n    public partial class Thing', cs)

    def test_a_value_type_marked_result_is_returned_by_value(self):
        _, read = self.run_generator('table T\nclass A\ninstance public Record get_last() = A_GetLast\n')
        self.assertIn('RecordNative A_GetLast(MonoObject* self);', read('CoreBindings.gen.h'))
        self.assertIn('public extern Record last {', read('B.gen.cs'))

    def test_a_getter_with_an_out_parameter_stays_a_method(self):
        _, read = self.run_generator('table T\nclass A static\nstatic private void get_mode(out Vector3 value) = A_GetMode\n')
        self.assertIn('void A_GetMode(Vector3f* value);', read('CoreBindings.gen.h'))
        self.assertIn('"QorvaEngine.A::get_mode",', read('CoreBindingTables.gen.cpp'))
        cs = read('B.gen.cs')
        self.assertIn('private static extern void get_mode(out Vector3 value);', cs)
        self.assertNotIn(' mode {', cs)

    def test_a_module_gets_its_own_table_and_no_core_entry(self):
        out, read = self.run_generator(
            'table T\nclass A\nstatic void F() = A_F\n'
            'module Json\nclass Coder static\n'
            'static public string Encode(object o, bool pretty) = Coder_Encode\n'
            'static public object Decode(string text, Type type) = Coder_Decode\n')
        module = read('JsonModuleBindings.gen.h')
        self.assertIn('MonoString* Coder_Encode(MonoObject* o, uint8_t pretty);', module)
        self.assertIn('MonoObject* Coder_Decode(MonoString* text, MonoObject* type);', module)
        names = [line.strip() for line in module.splitlines() if line.strip().startswith('"QorvaEngine.')]
        self.assertEqual(names, ['"QorvaEngine.Coder::Encode",', '"QorvaEngine.Coder::Decode",'])
        self.assertIn('inline const char* const kJsonBindingNames[] = {', module)
        self.assertIn('reinterpret_cast<const void*>(&Coder_Decode),', module)
        self.assertNotIn('Coder', read('CoreBindingTables.gen.cpp'))
        self.assertNotIn('Coder', read('CoreBindings.gen.h'))
        self.assertNotIn('Coder', read('CoreBindingNames.gen.txt'))
        self.assertIn('public static partial class Coder', read('B.gen.cs'))
        self.assertIn('public static extern string Encode(object o, bool pretty);', read('B.gen.cs'))
        # The module's header compiles on its own, and a body of another signature does not.
        source = os.path.join(out, 'module.cpp')
        for body, compiles in [('MonoString* Coder_Encode(MonoObject*, uint8_t) { return nullptr; }', True),
                               ('MonoString* Coder_Encode(MonoObject*, int) { return nullptr; }', False)]:
            with self.subTest(body):
                os.makedirs(os.path.join(out, 'Mono'), exist_ok=True)
                with open(os.path.join(out, 'Mono', 'MonoTypes.h'), 'w') as f:
                    f.write('#pragma once\nstruct MonoObject; struct MonoString; struct MonoArray;\n')
                with open(source, 'w') as f:
                    f.write('#include "JsonModuleBindings.gen.h"\nextern "C" {\n' + body + '\n}\n')
                result = subprocess.run(['c++', '-std=c++20', '-fsyntax-only', '-I', out, source], capture_output=True, text=True)
                self.assertEqual(result.returncode == 0, compiles, result.stderr)

    def test_the_registration_list_comes_from_the_entries(self):
        _, read = self.run_generator(
            'table B\nclass Bee\nstatic void F() = Bee_F\nstatic void G() = Bee_G\n'
            'table A\nclass Ant\nstatic void H() = Ant_H\n'
            'module Late\nclass Owl\nstatic void I() = Owl_I\n',
            entries='entry A\nentry  # empty\nentry Owl from Late\nentry B\nentry Nothing yet\n')
        self.assertEqual(read('CoreBindingList.gen.inc').splitlines()[1:],
                         ['{"A", 1, nullptr, nullptr},', '{"", 0, nullptr, nullptr},', '{"Owl", 1, nullptr, nullptr},',
                          '{"B", 2, nullptr, nullptr},', '{"Nothing yet", 0, nullptr, nullptr},'])
        tables = read('CoreBindingTables.gen.cpp')
        # Each table at its entry's place in the list (the arrays are numbered by table name).
        self.assertIn('SetCoreBindingGroup(0, kNames0, kFunctions0);  // A', tables)
        self.assertIn('SetCoreBindingGroup(3, kNames1, kFunctions1);  // B', tables)
        self.assertNotIn('InstallCoreBindingGroup', tables)

    def test_rectangular_arrays_cross_as_managed_arrays(self):
        _, read = self.run_generator(
            'table T\nclass Grid\n'
            'instance public float[,] GetBlock(int x, int y, int width, int height) = Grid_GetBlock\n'
            'instance private void SetBlock(int x, int y, float[,] values, int[,,] layers) = Grid_SetBlock\n'
            'instance public Vector3[,] get_corners() = Grid_GetCorners\n'
            'static public void Fill(out float[,] values, float[] row) = Grid_Fill\n'
            'static public void Keep(Rendering.Buffer[] buffers) = Grid_Keep\n')
        header = read('CoreBindings.gen.h')
        self.assertIn('MonoArray* Grid_GetBlock(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height);', header)
        self.assertIn('void Grid_SetBlock(MonoObject* self, int32_t x, int32_t y, MonoArray* values, MonoArray* layers);', header)
        self.assertIn('MonoArray* Grid_GetCorners(MonoObject* self);', header)
        self.assertIn('void Grid_Fill(MonoObject** values, MonoArray* row);', header)
        self.assertIn('void Grid_Keep(MonoArray* buffers);', header)
        cs = read('B.gen.cs')
        self.assertIn('public extern float[,] GetBlock(int x, int y, int width, int height);', cs)
        self.assertIn('private extern void SetBlock(int x, int y, float[,] values, int[,,] layers);', cs)
        self.assertIn('public extern Vector3[,] corners {', cs)
        self.assertIn('public static extern void Fill(out float[,] values, float[] row);', cs)

    def test_refusals(self):
        cases = [
            ('twice', 'table T\nclass A\nstatic void F() = A_F\nstatic void F() = A_G\n', 'declared twice'),
            ('value type by value', 'table T\nclass A\nstatic void F(Vector3 v) = A_F\n', 'must cross by ref or out'),
            ('value-type result', 'table T\nclass A\nstatic Vector3 F() = A_F\n', 'write it through an out parameter'),
            ('shared body, other shape', 'table T\nclass A\nstatic void F(int a) = A_F\nstatic void G(float a) = A_F\n',
             'another signature'),
            ('false body of a void', 'table T\nclass A\nstatic void F() = false\n', 'needs a bool result'),
            ('no table', 'class A\nstatic void F() = A_F\n', 'cannot read'),
            ('module with a shared body', 'module M\nclass A\nstatic bool F() = false\n', 'a body of its own'),
            ('bad module name', 'module M-2\nclass A\nstatic void F() = A_F\n', 'bad module name'),
            ('not an accessor', 'table T\nclass A\ninstance public int get_x(int i) = A_F\n', 'not a property accessor'),
            ('a table the list does not name', 'table U\nclass A\nstatic void F() = A_F\n',
             'table "U" is not an entry of the registration list'),
            ('an entry twice', 'table T\nclass A\nstatic void F() = A_F\n', 'entry "T" listed twice', 'entry T\nentry T\n'),
            ('an entry of an unknown module', 'table T\nclass A\nstatic void F() = A_F\n', 'which declares no table',
             'entry T\nentry W from Wind\n'),
            ('four dimensions', 'table T\nclass A\nstatic void F(float[,,,] a) = A_F\n', 'more than 3 dimensions'),
            ('rectangular array of objects', 'table T\nclass A\nstatic void F(GameObject[,] a) = A_F\n',
             'holds primitives or declared value types'),
            ('rectangular array of strings', 'table T\nclass A\nstatic string[,] F() = A_F\n', 'holds primitives'),
            ('unreadable array', 'table T\nclass A\nstatic void F(float[;] a) = A_F\n', 'cannot read the array type'),
            ('an entry with both tables', 'table T\nclass A\nstatic void F() = A_F\nmodule M\nclass B\nstatic void G() = B_G\n',
             'a core table and a module table', 'entry T from M\n'),
        ]
        for name, text, message, *entries in cases:
            with self.subTest(name):
                with self.assertRaises(generate_bindings.Error) as caught:
                    self.run_generator(text, *entries)
                self.assertIn(message, str(caught.exception))

    def compile_body(self, out, body):
        with open(os.path.join(out, 'GeneratedBindingTypes.h'), 'w') as f:
            f.write(TYPES_HEADER)
        source = os.path.join(out, 'body.cpp')
        with open(source, 'w') as f:
            f.write('#include "CoreBindings.gen.h"\nextern "C" {\n' + body + '\n}\n')
        return subprocess.run(['c++', '-std=c++20', '-fsyntax-only', '-I', out, source],
                              capture_output=True, text=True)

    def test_a_body_of_another_signature_does_not_compile(self):
        out, _ = self.run_generator('table T\nclass A\ninstance public void SetValue(float v) = A_SetValue\n')
        good = self.compile_body(out, 'void A_SetValue(MonoObject* self, float v) { (void)self; (void)v; }')
        self.assertEqual(good.returncode, 0, good.stderr)
        for wrong in ['void A_SetValue(MonoObject* self, int v) { (void)self; (void)v; }',
                      'int A_SetValue(MonoObject* self, float v) { (void)self; return (int)v; }',
                      'void A_SetValue(float v) { (void)v; }']:
            with self.subTest(wrong):
                self.assertNotEqual(self.compile_body(out, wrong).returncode, 0)


if __name__ == '__main__':
    unittest.main()
