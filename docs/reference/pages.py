#!/usr/bin/env python3
"""The reference pages of the library, made from the public header.

Each group of declarations in include/quorvel.h, with the comment right
above it, is one section-3 page: its synopsis is the declarations, its
description the comment, its family the banner of the header's section, its
retries and required pointers the export's line in src/ops/operations.def,
its limits the QUORVEL_* macros whose comment names the export, and its
example the block of docs/reference/examples.c that names it, with the
output that a run against the simulator printed. The overview quorvel(7)
is docs/reference/quorvel.7.in with the index of every export and the
commands it sends. A change of the header's comments is a change of the
pages; nothing else is written by hand.

    pages.py pages HEADER OPERATIONS EXAMPLES TEMPLATE DATE OUTDIR
    pages.py check PAGES HEADER EXPORTS CC        (PAGES holds man3/)
    pages.py examples-main EXAMPLES OUTPUT.c
    pages.py run-examples EXAMPLES RUNNER SIMULATOR [--update]
    pages.py stubs HEADER OUTPUT.c

The last writes a C source that defines every export as a stub with the
header's declaration: built with debug information, its library is the ABI
as the header gives it, for abidw and abidiff (scripts/abi-check.sh).
"""

import concurrent.futures
import gzip
import os
import re
import subprocess
import sys
import tempfile

# ------------------------------------------------------------------ header --


class Group:
    """Declarations that one comment describes."""

    def __init__(self, comment, section):
        self.comment = comment  # lines, without the comment marks
        self.section = section  # (title, intro lines)
        self.decls = []  # (name, declaration text on one line)

    @property
    def names(self):
        return [name for name, _ in self.decls]


def comment_lines(block):
    """The lines of a /* ... */ block without its marks and the " * " of each."""
    body = block.strip()
    assert body.startswith('/*') and body.endswith('*/'), body
    body = body[2:-2]
    lines = []
    for line in body.split('\n'):
        line = line.rstrip()
        stripped = line.lstrip()
        if stripped.startswith('*'):
            stripped = stripped[1:]
            if stripped.startswith(' '):
                stripped = stripped[1:]
        lines.append(stripped)
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def declared_name(decl):
    match = re.search(r'\(\s*\*?\s*(\w+)\s*\)\s*\(|(\w+)\s*\(', decl)
    if match and '(' in decl and not decl.startswith('extern'):
        return match.group(1) or match.group(2)
    return re.search(r'(\w+)\s*;$', decl).group(1)


def parse_header(path):
    """The header's overview comment, its groups and its size macros."""
    text = open(path, encoding='utf-8').read()
    tokens = re.finditer(r'/\*.*?\*/|QUORVEL_API[^;]*;|#define[^\n]*|\n[ \t]*\n|[^\s]', text,
                         re.S)
    overview = None
    section = ('', [])
    groups = []
    group = None
    comment = None  # the comment that the next declaration may follow
    for token in tokens:
        piece = token.group(0)
        if piece.startswith('/*'):
            lines = comment_lines(piece)
            if overview is None:
                overview = lines
            elif lines and re.fullmatch(r'-{20,}', lines[0].strip()):
                inner = [line for line in lines if not re.fullmatch(r'-{20,}', line.strip())]
                while inner and not inner[0].strip():
                    inner.pop(0)
                title = inner[0].strip() if inner else ''
                intro = inner[1:]
                while intro and not intro[0].strip():
                    intro.pop(0)
                section = (title, intro)
                comment = None
            else:
                comment = lines
            group = None
        elif piece.startswith('QUORVEL_API'):
            decl = ' '.join(piece[len('QUORVEL_API'):].split())
            decl = decl.replace('( ', '(').replace(' )', ')')
            if group is None:
                group = Group(comment or [], section)
                groups.append(group)
                comment = None
            group.decls.append((declared_name(decl), decl))
        elif piece.startswith('\n'):  # a blank line ends a group and a comment
            group = None
            comment = None
        elif piece.startswith('#define'):
            group = None
        else:
            group = None
            comment = None
    macros = []
    for match in re.finditer(r'^#define (QUORVEL_\w+|BLIND_SEARCH_\w+|NO_SERVICE_MARK) (.+?)'
                             r'(?:\s*/\*(.*?)\*/)?$', text, re.M):
        macros.append((match.group(1), match.group(2).strip(), (match.group(3) or '').strip()))
    return overview, groups, macros


def parse_operations(path):
    """Member -> (form, required parameter positions), from the list of operations."""
    text = open(path, encoding='utf-8').read()
    table = {}
    for match in re.finditer(r'^QUORVEL_(?:OP|EMPTY)\d\(\d+, (\w+), (\w+), (none|need\(([\d, ]+)\))',
                             text, re.M):
        required = [int(n) for n in match.group(4).split(',')] if match.group(4) else []
        table[match.group(1)] = (match.group(2), required, 'EMPTY' in match.group(0))
    return table


def member_of(name):
    match = re.fullmatch(r'quorvel_(\w+)_wRetry', name)
    return match.group(1) if match else None


def parameters(decl):
    inside = decl[decl.index('(') + 1:decl.rindex(')')]
    params, depth, current = [], 0, ''
    for c in inside:
        if c == ',' and depth == 0:
            params.append(current.strip())
            current = ''
            continue
        depth += c == '('
        depth -= c == ')'
        current += c
    if current.strip() and current.strip() != 'void':
        params.append(current.strip())
    names = []
    for param in params:
        match = re.search(r'\(\s*\*\s*(\w+)\s*\)', param) or re.search(r'(\w+)\s*$', param)
        names.append(match.group(1))
    return names


def split_commands(group):
    """The text of the comment without its "Commands:" part, and the commands
    of each export of the group."""
    lines, commands = [], {}
    text = None
    for line in group.comment:
        if line.startswith('Commands:'):
            text = line[len('Commands:'):].strip()
        elif text is not None:
            text += ' ' + line.strip()
        else:
            lines.append(line)
    if text is None:
        return lines, commands
    text = text.rstrip('.').strip()
    if len(group.decls) == 1:
        commands[group.names[0]] = text
    else:
        for part in re.split(r';\s+', text):
            word, _, rest = part.partition(' ')
            for name in group.names:
                if word in (name, member_of(name)):
                    commands[name] = rest.strip()
    return lines, commands


# ---------------------------------------------------------------- examples --


def parse_examples(path):
    """Export -> (code lines, recorded output lines), from examples.c."""
    text = open(path, encoding='utf-8').read()
    examples = {}
    pattern = re.compile(r'^EXAMPLE\((\w+)\) \{\n(.*?)^\}\n/\* Output:\n(.*?)^ ?\*/\n', re.M | re.S)
    for match in pattern.finditer(text):
        code = [line[2:] if line.startswith('  ') else line
                for line in match.group(2).rstrip('\n').split('\n')]
        output = match.group(3).rstrip('\n').split('\n') if match.group(3).strip() else []
        examples[match.group(1)] = (code, output)
    return examples


# ------------------------------------------------------------------- roff --


def roff(text):
    """Text for a roff line: backslashes and dashes escaped, no control at the start."""
    text = text.replace('\\', '\\e').replace('-', '\\-')
    if text.startswith(('.', "'")):
        text = '\\&' + text
    return text


def paragraphs(lines):
    """Comment lines as roff: text filled, "- " and "1. " items as list items
    (their continuation lines indented deeper), other indented runs (tables)
    kept as they are."""
    out = []
    filled = []
    block = []
    item_indent = None

    def flush():
        if filled:
            out.append(roff(' '.join(filled)))
            filled.clear()
        if block:
            out.extend(['.PP', '.nf', '.RS 2'] + [roff(b) for b in block] + ['.RE', '.fi'])
            block.clear()

    for line in lines:
        indent = len(line) - len(line.lstrip())
        item = re.match(r'(\s*)(-|\d+\.) (.*)', line)
        if not line.strip():
            flush()
            item_indent = None
            if out and out[-1] != '.PP':
                out.append('.PP')
        elif item:
            flush()
            item_indent = len(item.group(1))
            mark = '\\(bu' if item.group(2) == '-' else item.group(2)
            out.append(f'.IP {mark} 4')
            filled.append(item.group(3).strip())
        elif item_indent is not None and indent >= item_indent + 2:
            filled.append(line.strip())
        elif indent >= 2:
            if filled:
                flush()
            block.append(line)
        else:
            if item_indent is not None or block:
                flush()
                out.append('.PP')
                item_indent = None
            filled.append(line.strip())
    flush()
    while out and out[-1] == '.PP':
        out.pop()
    return out


def summary(group, lines):
    """The page's one-line description: the comment's first sentence."""
    text = ' '.join(line.strip() for line in lines)
    text = re.sub(r'\s*\([^()]*\)', '', text)
    sentence = re.split(r'(?<=[a-z0-9")])[.;:] ', text + ' ', maxsplit=1)[0].strip().rstrip('.')
    if len(sentence) > 70:
        sentence = sentence[:70].rsplit(' ', 1)[0]
    return sentence or group.section[0]


RETRIES = {
    'standard': 'While an attempt fails, the export pauses 100 ms and tries again: at most '
                'count + 1 attempts (count zero or negative: one).',
    'pause_first': 'The export pauses 100 ms before each of at most count attempts: with count '
                   'zero or negative it makes none and returns \\-1.',
    'until_zero': 'The export repeats until a result of 0: at most count + 1 attempts, each one '
                  'that does not give 0 followed by a 100 ms pause.',
    'code_entry': 'While an attempt fails without an answer, the export pauses 100 ms and tries '
                  'again, at most count + 1 attempts; once the module has answered the code '
                  'with an error it does not retry, so a wrong code reaches the SIM once per '
                  'call.',
}

LOCK = ('Each attempt holds the modem lock while it uses the port (the System V semaphore that '
        'every process of the host shares; see quorvel(7)), so calls from several threads and '
        'processes take turns. The lock is not re\\-entrant: the export must not be called '
        'while the calling thread holds it (from quorvel_sem_lock(3) or a blind search '
        'callback).')


def page(group, operations, macros, examples, version, date, family):
    lines, commands = split_commands(group)
    title = group.names[0]
    out = [f'.TH {title} 3 {date} "quorvel {version}" "quorvel reference"', '.nh', '.ad l',
           '.SH NAME', roff(', '.join(group.names)) + ' \\- ' + roff(summary(group, lines)),
           '.SH SYNOPSIS', '.nf', '.B #include <quorvel.h>', '.PP']
    out += [roff(decl) for _, decl in group.decls]
    out += ['.fi', '.PP', 'Link with', '.BR \\-l:quorvel.so.0', '(pkg\\-config quorvel).']
    out += ['.SH DESCRIPTION'] + (paragraphs(lines) or ['Not documented.'])
    title_text, intro = group.section
    if intro:
        out += [f'.SS {roff(title_text)}'] + paragraphs(intro)

    members = [member_of(name) for name in group.names]
    if any(member in operations for member in members):
        out.append('.SH RETRIES AND TIME LIMITS')
        forms = {operations[m][0] for m in members if m in operations}
        for form in sorted(forms):
            out += [RETRIES[form], '.PP']
        required = []
        for name, decl in group.decls:
            member = member_of(name)
            if member in operations:
                params = parameters(decl)
                required += [f'{params[i - 1]} ({name})' if len(group.decls) > 1 else params[i - 1]
                             for i in operations[member][1]]
        if required:
            out += [roff('Required pointers, refused when null with -1 before the lock and '
                         'without retries: ' + ', '.join(required) + '.'), '.PP']
        if any('const char *' in decl for _, decl in group.decls):
            out += [roff('Text refused before the lock (longer than its command field takes, '
                         'or with a character that could end the command) gives -1 at once, '
                         'without retries or pauses.'), '.PP']
        out.append('A single attempt waits at most about 7 s for an ordinary answer unless the '
                   'description says otherwise.')
        out += ['.SH THREADS AND THE MODEM LOCK', LOCK]

    if commands or any(member in operations for member in members):
        out.append('.SH AT COMMANDS')
        for name in group.names:
            text = commands.get(name)
            if len(group.names) > 1:
                out += ['.TP', f'.B {roff(name)}']
            out.append(roff(text) if text else 'None.')

    limits = [(macro, value, note) for macro, value, note in macros
              if any(re.search(r'\b' + re.escape(name) + r'\b', note) for name in group.names)]
    if limits:
        out.append('.SH LIMITS')
        for macro, value, note in limits:
            note = re.sub(r'^quorvel_\w+_wRetry:?\s*', '', note)
            out += ['.TP', f'.B {roff(macro)}',
                    roff(f'{value}: {note}' if note else f'{value}: the buffer size that always '
                         'suffices')]

    example = next((examples[name] for name in group.names if name in examples), None)
    if example:
        code, output = example
        out += ['.SH EXAMPLE', '.nf', '.RS 2'] + [roff(line) for line in code] + ['.RE', '.fi']
        if output:
            out += ['.PP', 'Against the simulator (modemsim(1)) it prints:', '.PP', '.nf', '.RS 2']
            out += [roff(line) for line in output] + ['.RE', '.fi']

    others = [g.names[0] for g in family if g is not group][:12]
    see = ['quorvel(7)'] + [f'{name}(3)' for name in others]
    out += ['.SH SEE ALSO', roff(', '.join(see))]
    return title, '\n'.join(out) + '\n'


def overview_page(template, overview, groups, macros, version, date):
    # The header's overview: its first line is the library's name; a line
    # underlined with dashes heads a part.
    lines = overview[1:]
    body = []
    part = []
    for i, line in enumerate(lines):
        if re.fullmatch(r'-{3,}', line.strip()):
            continue
        if i + 1 < len(lines) and re.fullmatch(r'-{3,}', lines[i + 1].strip()):
            body += paragraphs(part) + ['.SS ' + roff(line.strip())]
            part = []
        else:
            part.append(line)
    body += paragraphs(part)

    limits = []
    for macro, value, note in macros:
        if not macro.startswith('QUORVEL_VERSION') and macro not in ('QUORVEL_API', 'QUORVEL_H'):
            limits += ['.TP', f'.B {roff(macro)}', roff(f'{value}: {note}' if note else value)]

    rows = []
    current = None
    for group in groups:
        _, commands = split_commands(group)
        if group.section[0] != current:
            current = group.section[0]
            rows += ['.SS ' + roff(current)]
        for name in group.names:
            rows += ['.TP', f'.BR {roff(name)} (3)', roff(commands.get(name, 'no AT command'))]
    text = open(template, encoding='utf-8').read()
    text = text.replace('@VERSION@', version).replace('@DATE@', date)
    for marker, lines in (('OVERVIEW', body), ('LIMITS', limits), ('EXPORTS', rows)):
        text = text.replace(f'.\\" @{marker}@\n', '\n'.join(lines) + '\n')
    return text


def version_of(header_text):
    parts = [re.search(rf'#define QUORVEL_VERSION_{part} (\d+)', header_text).group(1)
             for part in ('MAJOR', 'MINOR', 'PATCH')]
    return '.'.join(parts)


def write_gzip(path, text):
    data = gzip.compress(text.encode('utf-8'), compresslevel=9, mtime=0)
    with open(path, 'wb') as out:
        out.write(data)


def make_pages(header, operations_path, examples_path, template, date, outdir):
    overview, groups, macros = parse_header(header)
    operations = parse_operations(operations_path)
    examples = parse_examples(examples_path)
    version = version_of(open(header, encoding='utf-8').read())
    man3 = os.path.join(outdir, 'man3')
    man7 = os.path.join(outdir, 'man7')
    for directory in (man3, man7):
        os.makedirs(directory, exist_ok=True)
        for old in os.listdir(directory):
            os.remove(os.path.join(directory, old))
    families = {}
    for group in groups:
        families.setdefault(group.section[0], []).append(group)
    for group in groups:
        title, text = page(group, operations, macros, examples, version, date,
                           families[group.section[0]])
        write_gzip(os.path.join(man3, title + '.3.gz'), text)
        for name in group.names[1:]:
            os.symlink(title + '.3.gz', os.path.join(man3, name + '.3.gz'))
    write_gzip(os.path.join(man7, 'quorvel.7.gz'),
               overview_page(template, overview, groups, macros, version, date))


# ------------------------------------------------------------------- check --


def unroff(line):
    line = line.replace('\\-', '-').replace('\\e', '\\')
    return line[2:] if line.startswith('\\&') else line


def page_sections(text):
    sections, current = {}, None
    for line in text.split('\n'):
        if line.startswith('.SH '):
            current = line[4:].strip()
            sections[current] = []
        elif current:
            sections[current].append(line)
    return sections


def check(pages, header, exports_path, cc):
    """Every export has a page, every page names exports, and each synopsis
    declares what the header declares."""
    _, groups, _ = parse_header(header)
    declared = {name: decl for group in groups for name, decl in group.decls}
    exports = [line.strip() for line in open(exports_path) if line.strip()]
    man3 = os.path.join(pages, 'man3')
    problems = []
    files = sorted(os.listdir(man3)) if os.path.isdir(man3) else []
    names_on_pages = set()
    synopses = []
    quorvel_files = []
    for file in files:
        stem = file.removesuffix('.gz').removesuffix('.3')
        path = os.path.join(man3, file)
        try:
            opener = gzip.open if file.endswith('.gz') else open
            with opener(path, 'rt', encoding='utf-8') as page_file:
                text = page_file.read()
        except (OSError, UnicodeDecodeError, EOFError):
            continue
        # Only this library's pages: those of a man directory that other
        # packages share are left alone.
        if not re.match(r'\.TH \S+ 3 \S+ "quorvel ', text):
            continue
        quorvel_files.append(file)
        sections = page_sections(text)
        name_line = unroff(' '.join(sections.get('NAME', [])))
        named = [n.strip() for n in name_line.split(' - ', 1)[0].split(',')]
        if stem not in named:
            problems.append(f'{file}: its NAME does not name {stem}')
        if os.path.islink(os.path.join(man3, file)):
            continue
        names_on_pages.update(named)
        if 'EXAMPLE' not in sections:
            problems.append(f'{file}: no example (docs/reference/examples.c has none for it)')
        if any(member_of(n) for n in named) and (
                'None.' in sections.get('AT COMMANDS', ['None.'])):
            problems.append(f'{file}: an export without its commands (a "Commands:" line in the '
                            'comment of its declaration)')
        for line in sections.get('SYNOPSIS', []):
            line = unroff(line)
            if not line.startswith('.') and line.endswith(';'):
                synopses.append((file, line))
    for name in exports:
        if f'{name}.3.gz' not in quorvel_files:
            problems.append(f'{name} has no page')
    for name in sorted(names_on_pages - set(exports)):
        problems.append(f'a page names {name}, which the library does not export')
    seen = {}
    for file, decl in synopses:
        name = declared_name(decl)
        seen[name] = decl
        if name not in declared:
            problems.append(f'{file}: its synopsis declares {name}, which the header does not')
        elif ' '.join(declared[name].split()) != ' '.join(decl.split()):
            problems.append(f'{file}: its synopsis differs from the header:\n'
                            f'    page:   {decl}\n    header: {declared[name]}')
    for name in exports:
        if f'{name}.3.gz' in quorvel_files and name not in seen:
            problems.append(f'{name}: no synopsis declares it')
    # The compiler has the last word: each synopsis again beside the header.
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'synopses.c')
        with open(source, 'w') as out:
            out.write('#include "quorvel.h"\n' + ''.join(decl + '\n' for _, decl in synopses))
        result = subprocess.run([cc, '-std=c11', '-fsyntax-only', '-Werror',
                                 '-I' + os.path.dirname(os.path.abspath(header)), source],
                                capture_output=True, text=True)
        if result.returncode != 0:
            problems.append('the synopses do not compile against the header:\n' +
                            result.stderr.strip())
    if problems:
        print('\n'.join('page check: ' + p for p in problems), file=sys.stderr)
        return 1
    print(f'page check: {len(exports)} exports, each with its page; '
          f'{len(synopses)} synopses as the header declares them')
    return 0


# ---------------------------------------------------------------- examples --


def examples_main(examples_path, output):
    examples = parse_examples(examples_path)
    source = os.path.abspath(examples_path)
    with open(output, 'w') as out:
        out.write('/* Made by docs/reference/pages.py from examples.c: a program that runs\n'
                  ' * one example, named by its export. */\n'
                  '#include <stdint.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n'
                  '#include <unistd.h>\n\n'
                  '#include "quorvel.h"\n\n#define EXAMPLE(name) static void example_##name(void)\n'
                  f'#include "{source}"\n\n'
                  'static const struct { const char *name; void (*run)(void); } examples[] = {\n')
        for name in examples:
            out.write(f'  {{"{name}", example_{name}}},\n')
        out.write('};\n\nint main(int argc, char **argv) {\n'
                  '  for (size_t i = 0; argc == 2 && i < sizeof examples / sizeof examples[0]; '
                  '++i) {\n'
                  '    if (strcmp(argv[1], examples[i].name) == 0) {\n'
                  '      quorVel_init();\n      printf("\\n@@\\n");\n'
                  '      examples[i].run();\n      return 0;\n    }\n  }\n'
                  '  fprintf(stderr, "usage: %s EXPORT\\n", argv[0]);\n  return 2;\n}\n')


def run_one(name, runner, simulator):
    """What the example prints against a simulator of its own, as the page shows it."""
    with tempfile.TemporaryDirectory(prefix='quorvel-example-') as work:
        port = os.path.join(work, 'ttyUSB2')
        log = open(os.path.join(work, 'modemsim.log'), 'w')
        sim = subprocess.Popen([simulator, '--link', port], stdout=log, stderr=log)
        try:
            for _ in range(500):
                if os.path.exists(port):
                    break
                if sim.poll() is not None:
                    raise RuntimeError(f'{name}: the simulator stopped')
                import time
                time.sleep(0.01)
            env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'QUORVEL_PORT': port,
                   'QUORVEL_LOCK_PATH': work, 'QUORVEL_LOCK_PROJECT': '1'}
            result = subprocess.run([runner, name], capture_output=True, text=True, env=env,
                                    timeout=300)
        finally:
            sim.terminate()
            sim.wait()
            subprocess.run(['ipcrm', '-S', '0x%08x' % ftok(work, 1)], capture_output=True)
    text = result.stdout.split('\n@@\n', 1)[-1]
    lines = [line.rstrip() for line in text.split('\n')]
    while lines and not lines[-1]:
        lines.pop()
    while lines and not lines[0]:
        lines.pop(0)
    return lines


def ftok(path, project):
    st = os.stat(path)
    return ((project & 0xff) << 24) | ((st.st_dev & 0xff) << 16) | (st.st_ino & 0xffff)


def run_examples(examples_path, runner, simulator, update):
    examples = parse_examples(examples_path)
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = dict(zip(examples, pool.map(lambda n: run_one(n, runner, simulator), examples)))
    differ = [name for name in examples if results[name] != examples[name][1]]
    if update:
        text = open(examples_path, encoding='utf-8').read()
        for name in examples:
            text = re.sub(r'(^EXAMPLE\(' + name + r'\) \{\n.*?^\}\n/\* Output:\n).*?^ ?\*/\n',
                          lambda m: m.group(1) + ''.join(l + '\n' for l in results[name]) + ' */\n',
                          text, flags=re.M | re.S)
        open(examples_path, 'w', encoding='utf-8').write(text)
        print(f'examples: {len(differ)} outputs updated')
        return 0
    for name in differ:
        print(f'examples: {name} printed\n' + '\n'.join('  ' + l for l in results[name]) +
              '\n  which its recorded output is not:\n' +
              '\n'.join('  ' + l for l in examples[name][1]), file=sys.stderr)
    if differ:
        print('examples: run "pages.py run-examples ... --update" to record them',
              file=sys.stderr)
        return 1
    print(f'examples: {len(examples)} examples print their recorded output')
    return 0


def stubs(header, output):
    _, groups, _ = parse_header(header)
    with open(output, 'w') as out:
        out.write('/* Made by docs/reference/pages.py: every export of quorvel.h as a stub. */\n'
                  '#include "quorvel.h"\n\n')
        for group in groups:
            for name, decl in group.decls:
                if decl.startswith('extern '):
                    out.write(decl[len('extern '):] + '\n')
                else:
                    out.write(decl[:-1] + ' { return 0; }\n')


def main(argv):
    if len(argv) == 7 and argv[0] == 'pages':
        make_pages(*argv[1:])
        return 0
    if len(argv) == 5 and argv[0] == 'check':
        return check(*argv[1:])
    if len(argv) == 3 and argv[0] == 'examples-main':
        examples_main(*argv[1:])
        return 0
    if len(argv) == 3 and argv[0] == 'stubs':
        stubs(*argv[1:])
        return 0
    if len(argv) in (4, 5) and argv[0] == 'run-examples':
        return run_examples(argv[1], argv[2], argv[3], argv[4:] == ['--update'])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
