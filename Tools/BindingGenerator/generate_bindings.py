#!/usr/bin/env python3
"""Makes the engine's scripting bindings from their declaration files.

Each declaration file (*.bindings) names the internal calls of one binding table: per call its
managed class, member, static or instance, managed types and native body. From all of them this
script writes
  - <out>/CoreBindings.gen.h: the native prototypes (C linkage, so a body whose signature differs
    from its declaration does not compile where the header is seen),
  - <out>/CoreBindingTables.gen.cpp: each table's name and function arrays, the shared constant
    bodies, and the install of every table at its place in the core registration list,
  - <out>/CoreBindingList.gen.inc: the core registration list (each entry's classes and number of
    names, in order), which the registration code includes as its table's initialisers,
  - <cs>: the managed `extern` declarations, as partial classes of the engine assembly,
  - <out>/<Module>ModuleBindings.gen.h for each module: the module's native prototypes and its table
    (names ending in a null entry, and the function of each name), which the module registers itself.

Further folders after the three arguments hold modules' own declarations (each may have a
types.bindings of its own), read after the core folder.

Declaration syntax (one statement a line, '#' starts a comment):
  entry [<classes>] [from <Module>]   one entry of the core registration list, in registration order
      (normally in RegistrationList.bindings); "from <Module>" marks an entry that the module's own
      table fills at start-up; an entry without classes is a routine that registers nothing
  table <registration list entry, as it names its classes>   (any other name is refused)
  module <Module>      the following classes belong to that module's own table, not the core list
  class <Class>[/<Nested>] [static] [struct] [internal]   the managed class (dots for namespaces below QorvaEngine;
      a class of a root namespace of ROOT_NAMESPACES, such as QorvaEngineInternal.X, is named as it stands)
  [static|instance] [public|internal|private] [override|new] <result> <member>(<parameters>) = <body>
      (new: the member hides one of a base class on purpose, as a derived class's own accessor)
      <parameters>: comma-separated [ref|out] <type> <name>
      <type>: a managed type; T[] is a managed array, T[,] and T[,,] rectangular arrays of two and
      three dimensions (of a primitive or a declared value type), all three crossing as MonoArray*
      (Mono/ScriptingRectArrays.h reads and makes the rectangular ones with their lengths, checked)
      <body>: a native function name, or one of the shared bodies empty, empty2, false, true, zero.
      get_X / set_X members become the managed property X; a get_X with no result and one out
      parameter stays a method of that name (the property that calls it is written by hand).
The type file (types.bindings) names value types (`value <Managed> <Native> [result]`; `result`
lets a member return it by value, as the runtime returns small records) and enumerations
(`enum <Managed>`); any other managed type is an object reference.
"""

import os
import re
import sys

PRIMITIVES = {
    'void': 'void', 'bool': 'uint8_t', 'byte': 'uint8_t', 'sbyte': 'int8_t', 'short': 'int16_t',
    'ushort': 'uint16_t', 'char': 'uint16_t', 'int': 'int32_t', 'uint': 'uint32_t', 'long': 'int64_t',
    'ulong': 'uint64_t', 'float': 'float', 'double': 'double', 'IntPtr': 'void*', 'string': 'MonoString*',
}
SHARED_BODIES = ('empty', 'empty2', 'false', 'true', 'zero')
# Namespaces of the engine assembly beside QorvaEngine: their classes keep their full name.
ROOT_NAMESPACES = ('QorvaEngineInternal',)


def qualified_class(cls):
    """The managed class's full dotted path (nested classes after '/')."""
    return cls if cls.split('.', 1)[0] in ROOT_NAMESPACES else 'QorvaEngine.' + cls


class Error(Exception):
    pass


class Binding:
    def __init__(self, **kw):
        self.__dict__.update(kw)


returnable = set()


def read_types(path):
    values, enums = {}, set()
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] == 'value' and (len(words) == 3 or (len(words) == 4 and words[3] == 'result')):
            values[words[1]] = words[2]
            if len(words) == 4:
                returnable.add(words[1])
        elif words[0] == 'enum' and len(words) == 2:
            enums.add(words[1])
        else:
            raise Error('%s:%d: bad type line' % (path, number))
    return values, enums


LINE = re.compile(r'^(?:(static|instance)\s+)?(?:(public|internal|private|protected)\s+)?(?:(override|new)\s+)?'
                  r'(\S+)\s+([.\w]+)\s*\(([^)]*)\)\s*=\s*(\w+)$')


kinds = {}
internal_classes = set()
entries = []  # (classes, module or None, where), in list order


ENTRY = re.compile(r'^entry(?:\s+(.*?))?(?:\s+from\s+(\w+))?$')


def read_declarations(path):
    table, module, cls, cls_static, out = None, None, None, False, []
    for number, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        where = '%s:%d' % (path, number)
        if line == 'entry' or line.startswith('entry '):
            m = ENTRY.match(line)
            if not m:
                raise Error('%s: cannot read "%s"' % (where, line))
            entries.append(((m.group(1) or '').strip(), m.group(2), where))
            continue
        if line.startswith('table '):
            table, module = line[6:].strip(), None
            continue
        if line.startswith('module '):
            table, module = None, line[7:].strip()
            if not re.match(r'^\w+$', module):
                raise Error('%s: bad module name "%s"' % (where, module))
            continue
        if line.startswith('class '):
            words = line.split()
            cls, cls_static = words[1], 'static' in words[2:]
            kinds[cls] = 'struct' if 'struct' in words[2:] else 'class'
            if 'internal' in words[2:]:
                internal_classes.add(cls)
            continue
        m = LINE.match(line)
        if not m or (table is None and module is None) or cls is None:
            raise Error('%s: cannot read "%s"' % (where, line))
        kind, access, override, result, member, params, body = m.groups()
        parameters = []
        for p in [p.strip() for p in split_parameters(params) if p.strip()]:
            words = p.split()
            mod = words[0] if words[0] in ('ref', 'out') else ''
            if mod:
                words = words[1:]
            if len(words) != 2:
                raise Error('%s: bad parameter "%s"' % (where, p))
            parameters.append((mod, words[0], words[1]))
        static = (kind == 'static') or (kind is None and cls_static)
        out.append(Binding(table=table, module=module, cls=cls, cls_static=cls_static, static=static, access=access,
                           override=override, result=result, member=member, params=parameters, body=body, where=where))
    return out


def split_parameters(text):
    """The parameter list split at its commas, keeping those inside a rectangular array's brackets."""
    parts, depth, current = [], 0, ''
    for ch in text:
        if ch == '[':
            depth += 1
        elif ch == ']':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(current)
            current = ''
        else:
            current += ch
    parts.append(current)
    return parts


ARRAY = re.compile(r'^([\w./]+)\[(,*)\]$')
MAX_ARRAY_RANK = 3


def array_rank(cs, values, enums, where):
    """1 for T[], 2 and 3 for T[,] and T[,,]; 0 for any other type. A rectangular array holds
    primitives or value types, whose elements lie in the array in row-major order."""
    m = ARRAY.match(cs)
    if not m:
        if '[' in cs or ']' in cs:
            raise Error('%s: cannot read the array type %s' % (where, cs))
        return 0
    rank = len(m.group(2)) + 1
    if rank > MAX_ARRAY_RANK:
        raise Error('%s: %s: arrays of more than %d dimensions are not supported' % (where, cs, MAX_ARRAY_RANK))
    element = m.group(1)
    if rank > 1 and (element in ('void', 'string', 'object') or
                     (element not in PRIMITIVES and element not in values and element not in enums)):
        raise Error('%s: %s: a rectangular array holds primitives or declared value types' % (where, cs))
    return rank


def native_type(mod, cs, values, enums, where):
    if array_rank(cs, values, enums, where):
        # Arrays cross as the managed array; by ref or out as the address of the managed reference.
        return 'MonoObject**' if mod else 'MonoArray*'
    if mod:
        base = values.get(cs) or (PRIMITIVES.get(cs) if cs not in ('void', 'string') else None)
        if base is None and cs in enums:
            base = 'int32_t'
        if base is None:
            # A reference parameter of an object type: the address of the managed reference.
            return 'MonoObject**'
        return base + '*'
    if cs in values:
        raise Error('%s: value type %s must cross by ref or out' % (where, cs))
    if cs in PRIMITIVES:
        return PRIMITIVES[cs]
    if cs in enums:
        return 'int32_t'
    return 'MonoObject*'


def signature(b, values, enums):
    if b.static:
        args = []
    elif kinds.get(b.cls) == 'struct':
        # An instance member of a value type gets the address of the value.
        if b.cls not in values:
            raise Error('%s: struct %s is not a declared value type' % (b.where, b.cls))
        args = ['%s* self' % values[b.cls]]
    else:
        args = ['MonoObject* self']
    for mod, cs, name in b.params:
        args.append('%s %s' % (native_type(mod, cs, values, enums, b.where), name))
    if b.result in values:
        if b.result not in returnable:
            raise Error('%s: value-type result %s: write it through an out parameter' % (b.where, b.result))
        return values[b.result], args
    return native_type('', b.result, values, enums, b.where), args


def icall_name(b):
    return '%s::%s' % (qualified_class(b.cls), b.member)


def zero_body_name(result):
    return 'BindingZero_' + re.sub(r'\W', '_', result)


def write_if_changed(path, text):
    if os.path.exists(path) and open(path, encoding='utf-8').read() == text:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def generate(decl_dir, out_dir, cs_path, module_dirs=()):
    entries.clear()
    values, enums = read_types(os.path.join(decl_dir, 'types.bindings'))
    # A module's own folder may name its value types in a types.bindings of its own.
    for folder in module_dirs:
        path = os.path.join(folder, 'types.bindings')
        if os.path.exists(path):
            more_values, more_enums = read_types(path)
            values.update(more_values)
            enums |= more_enums
    bindings = []
    for folder in (decl_dir,) + tuple(module_dirs):
        for name in sorted(os.listdir(folder)):
            if name.endswith('.bindings') and name != 'types.bindings':
                bindings += read_declarations(os.path.join(folder, name))

    names = set()
    bodies = {}
    tables = {}
    modules = {}
    module_bodies = {}
    for b in bindings:
        if b.module is not None:
            n = icall_name(b)
            if n in names:
                raise Error('%s: %s declared twice' % (b.where, n))
            names.add(n)
            b.native_result, b.native_args = signature(b, values, enums)
            if b.body in SHARED_BODIES:
                raise Error('%s: a module binding needs a body of its own' % b.where)
            seen = module_bodies.setdefault(b.module, {}).get(b.body)
            if seen is not None and (seen[0] != b.native_result or
                                     [a.split()[0] for a in seen[1]] != [a.split()[0] for a in b.native_args]):
                raise Error('%s: %s shares body %s with another signature' % (b.where, n, b.body))
            module_bodies[b.module][b.body] = (b.native_result, b.native_args)
            b.function = b.body
            modules.setdefault(b.module, []).append(b)
            continue
        n = icall_name(b)
        if n in names:
            raise Error('%s: %s declared twice' % (b.where, n))
        names.add(n)
        b.native_result, b.native_args = signature(b, values, enums)
        if b.body in SHARED_BODIES:
            if b.body == 'zero':
                b.function = zero_body_name(b.native_result)
                bodies.setdefault(b.function, (b.native_result, [], b.where, 'zero'))
            elif b.body in ('false', 'true'):
                if b.native_result != 'uint8_t':
                    raise Error('%s: body %s needs a bool result' % (b.where, b.body))
                b.function = 'BindingReturn' + b.body.capitalize()
            else:
                if b.native_result != 'void':
                    raise Error('%s: body %s needs a void result' % (b.where, b.body))
                b.function = 'BindingEmpty' if b.body == 'empty' else 'BindingEmptySecond'
        else:
            b.function = b.body
            shape = (b.native_result, b.native_args)
            if b.body in bodies:
                seen = bodies[b.body]
                if [a.split()[0] for a in seen[1]] != [a.split()[0] for a in b.native_args] or seen[0] != b.native_result:
                    raise Error('%s: %s shares body %s of %s with another signature' % (b.where, n, b.body, seen[2]))
            else:
                bodies[b.body] = (shape[0], shape[1], b.where, 'function')
        tables.setdefault(b.table, []).append(b)

    # The registration list: every table is one of its entries, each entry named once.
    place = {}
    for index, (classes, module, where) in enumerate(entries):
        if classes and classes in place:
            raise Error('%s: entry "%s" listed twice' % (where, classes))
        if module is not None and module not in modules:
            raise Error('%s: entry "%s" is filled by module %s, which declares no table' % (where, classes, module))
        if module is not None and classes in tables:
            raise Error('%s: entry "%s" has a core table and a module table' % (where, classes))
        if classes:
            place[classes] = index
    for table, table_entries in tables.items():
        if table not in place:
            raise Error('%s: table "%s" is not an entry of the registration list' % (table_entries[0].where, table))

    # Native prototypes.
    h = ['// Generated from the binding declarations; do not edit.',
         '#pragma once', '#include "GeneratedBindingTypes.h"', '', 'extern "C" {']
    for body, (result, args, where, kind) in sorted(bodies.items()):
        if kind == 'function':
            h.append('%s %s(%s);' % (result, body, ', '.join(args)))
    h += ['}', '']
    write_if_changed(os.path.join(out_dir, 'CoreBindings.gen.h'), '\n'.join(h))

    # Tables and their install.
    c = ['// Generated from the binding declarations; do not edit.',
         '#include "CoreBindings.gen.h"', '#include "BindingRegistration.h"',
         '#include "Objects/Modules/InternalCallRegistration.h"', '', 'namespace', '{',
         '[[maybe_unused]] void BindingEmpty() {}', '[[maybe_unused]] void BindingEmptySecond() { BindingEmpty(); }',
         '[[maybe_unused]] uint8_t BindingReturnFalse() { return 0; }', '[[maybe_unused]] uint8_t BindingReturnTrue() { return 1; }']
    for body, (result, args, where, kind) in sorted(bodies.items()):
        if kind == 'zero':
            c.append('%s %s() { return %s; }' % (result, body, '%s()' % result if '*' not in result else 'nullptr'))
    c.append('')
    for index, (table, rows) in enumerate(sorted(tables.items())):
        c.append('// %s' % table)
        c.append('const char* const kNames%d[] = {' % index)
        c += ['    "%s",' % icall_name(b) for b in rows]
        c.append('    nullptr};')
        c.append('const void* const kFunctions%d[] = {' % index)
        c += ['    reinterpret_cast<const void*>(&%s),' % b.function for b in rows]
        c.append('};')
    c.append('')
    c.append('bool InstallGeneratedTables()')
    c.append('{')
    for index, table in enumerate(sorted(tables)):
        c.append('    SetCoreBindingGroup(%d, kNames%d, kFunctions%d);  // %s' % (place[table], index, index, table))
    c.append('    return true;')
    c.append('}')
    c.append('}  // namespace')
    c.append('')
    c.append('// Called once from the registration list before the first registration.')
    c.append('void InstallGeneratedBindingTables() { static const bool installed = InstallGeneratedTables(); (void)installed; }')
    c.append('')
    write_if_changed(os.path.join(out_dir, 'CoreBindingTables.gen.cpp'), '\n'.join(c))

    # Each module's prototypes and table, in a header its module includes.
    for module, rows in sorted(modules.items()):
        m = ['// Generated from the binding declarations; do not edit.', '#pragma once',
             '#include "Mono/MonoTypes.h"', '', '#include <cstdint>', '', 'extern "C" {']
        for body, (result, args) in sorted(module_bodies[module].items()):
            m.append('%s %s(%s);' % (result, body, ', '.join(args)))
        m += ['}', '', '// The %s module\'s table: names ending in a null entry, and the function of each name.' % module,
              'inline const char* const k%sBindingNames[] = {' % module]
        m += ['    "%s",' % icall_name(b) for b in rows]
        m += ['    nullptr};', 'inline const void* const k%sBindingFunctions[] = {' % module]
        m += ['    reinterpret_cast<const void*>(&%s),' % b.function for b in rows]
        m += ['};', '']
        write_if_changed(os.path.join(out_dir, '%sModuleBindings.gen.h' % module), '\n'.join(m))

    # Managed declarations.
    by_class = {}
    for b in bindings:
        by_class.setdefault(b.cls, []).append(b)
    cs = ['// Generated from the binding declarations; do not edit.', 'using System;', 'using System.Collections;',
          'using System.Runtime.CompilerServices;', 'using QorvaEngine.SceneManagement;', '']
    impl = '[MethodImpl(MethodImplOptions.InternalCall)]'
    for cls, members in sorted(by_class.items()):
        path = qualified_class(cls).split('/')
        outer = path[0].split('.')
        namespace = '.'.join(outer[:-1])
        class_names = [outer[-1]] + path[1:]
        cs.append('namespace %s' % namespace)
        cs.append('{')
        indent = '    '
        for depth, class_name in enumerate(class_names):
            static = 'static ' if (depth == len(class_names) - 1 and members[0].cls_static) else ''
            innermost = depth == len(class_names) - 1
            kind = kinds.get(cls, 'class') if innermost else 'class'
            access = 'internal ' if innermost and cls in internal_classes else 'public '
            cs.append('%s%s%spartial %s %s' % (indent, access, static, kind, class_name))
            cs.append('%s{' % indent)
            indent += '    '
        properties = {}
        for b in members:
            args = ', '.join('%s%s %s' % (mod + ' ' if mod else '', t, n) for mod, t, n in b.params)
            static = 'static ' if b.static else ''
            out_getter = b.member.startswith('get_') and b.result == 'void' and len(b.params) == 1 and b.params[0][0] == 'out'
            if b.member.startswith(('get_', 'set_')) and not out_getter:
                prop = b.member[4:]
                is_get = b.member.startswith('get_')
                if (is_get and b.params) or (not is_get and len(b.params) != 1):
                    raise Error('%s: %s is not a property accessor' % (b.where, b.member))
                ptype = b.result if is_get else b.params[0][1]
                rec = properties.setdefault(prop, {'type': ptype, 'static': static, 'access': b.access or 'public',
                                                   'accessors': [], 'where': b.where, 'new': ''})
                if b.override == 'new':
                    rec['new'] = 'new '
                if rec['type'] != ptype:
                    raise Error('%s: property %s has two types' % (b.where, prop))
                rec['accessors'].append('get' if is_get else 'set')
                continue
            if b.member == '.ctor':
                cs.append('%s%s %s extern %s(%s);' % (indent, impl, b.access or 'public', class_names[-1], args))
                continue
            access = b.access or 'internal'
            override = b.override + ' ' if b.override else ''
            cs.append('%s%s %s %s%sextern %s %s(%s);' % (indent, impl, access, static, override, b.result, b.member, args))
        for prop, rec in properties.items():
            accessors = ' '.join('%s %s;' % (impl, a) for a in sorted(rec['accessors']))
            cs.append('%s%s%s %sextern %s %s { %s }' % (indent, rec['new'], rec['access'], rec['static'], rec['type'], prop,
                                                        accessors))
        for depth in range(len(class_names)):
            indent = indent[:-4]
            cs.append('%s}' % indent)
        cs.append('}')
        cs.append('')
    write_if_changed(cs_path, '\n'.join(cs))

    # The registration list's initialisers: classes and number of names of each entry, in order.
    l = ['// Generated from the registration list of the binding declarations; do not edit.']
    for classes, module, where in entries:
        count = len(modules[module]) if module is not None else len(tables.get(classes, []))
        l.append('{"%s", %d, nullptr, nullptr},' % (classes, count))
    write_if_changed(os.path.join(out_dir, 'CoreBindingList.gen.inc'), '\n'.join(l) + '\n')

    # The name list, for the tests that compare it with the assembly and the registration.
    write_if_changed(os.path.join(out_dir, 'CoreBindingNames.gen.txt'),
                     ''.join('%s\t%s\n' % (b.table, icall_name(b)) for b in bindings if b.module is None))


if __name__ == '__main__':
    if len(sys.argv) < 4:
        sys.exit('usage: generate_bindings.py <declaration folder> <native output folder> <managed output file> '
                 '[<module declaration folder> ...]')
    try:
        generate(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
    except Error as e:
        sys.exit('binding declarations: %s' % e)
