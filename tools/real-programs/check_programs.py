#!/usr/bin/env python3
"""Runs the Korvax programs on sources written for other assemblers, one JSON line a source.

usage: check_programs.py BUILD_DIR FILE...

For each FILE: the original through korvax, korvax-run and korvax-lsp (no crash, no hang); then
korvax-port converts it into a folder, korvax assembles that, korvax-run runs it for CYCLES machine
cycles and s51 runs the object file for the same number of instructions, and the two states (PC, A, B,
PSW, SP, DPTR, internal RAM; both RAMs cleared first) are compared; korvax-lsp answers the whole-file
requests and requests at positions over the file without an error, and its formatting assembles to the
same object file. Needs s51 (sdcc-ucsim)."""
import json, os, re, subprocess, sys, tempfile, shutil

B = sys.argv[1]
KORVAX = f'{B}/korvax'; PORT = f'{B}/port/korvax-port'; RUN = f'{B}/sim/korvax-run'; LSP = f'{B}/lsp/korvax-lsp'
CYCLES = 300000

def sh(args, cwd=None, inp=None, timeout=60):
    return subprocess.run(args, cwd=cwd, input=inp, capture_output=True, timeout=timeout)

def parse_dump(text):
    st = {}
    m = re.search(r'^PC ([0-9A-F]{4})', text, re.M); st['PC'] = int(m.group(1), 16)
    for k in ('A', 'B', 'PSW', 'SP'):
        st[k] = int(re.search(rf'\b{k} ([0-9A-F]{{2}})\b', text).group(1), 16)
    st['DPTR'] = int(re.search(r'DPTR ([0-9A-F]{4})', text).group(1), 16)
    st['N'] = int(re.search(r'INSTRUCTIONS (\d+)', text).group(1))
    iram = []
    for m in re.finditer(r'^IRAM ([0-9A-F]{2}): ((?:[0-9A-F]{2} ?){16})', text, re.M):
        iram += [int(x, 16) for x in m.group(2).split()]
    st['IRAM'] = iram
    return st

def s51_state(hexfile, n, work):
    cmd = os.path.join(work, 's51.cmd')
    with open(cmd, 'w') as f:
        f.write(f'fill iram 0 0xff 0\nfill xram 0 0xffff 0\nstep {n}\ndi 0 0xff\ninfo registers\nquit\n' if n else 'fill iram 0 0xff 0\ndi 0 0xff\ninfo registers\nquit\n')
    r = sh(['s51', '-t', '8052', '-R', '1', '-b', hexfile, '-e', f'exec "{cmd}"'], cwd=work, inp=b'', timeout=300)
    out = r.stdout.decode('latin-1')
    iram = []
    for m in re.finditer(r'^0x([0-9a-f]{2}) ((?:[0-9a-f]{2} ){8})', out, re.M):
        iram += [int(x, 16) for x in m.group(2).split()]
    st = {'IRAM': iram[-256:]}
    st['A'] = int(re.findall(r'ACC= 0x([0-9a-f]{2})', out)[-1], 16)
    st['B'] = int(re.findall(r'B= 0x([0-9a-f]{2})', out)[-1], 16)
    st['PSW'] = int(re.findall(r'PSW= 0x([0-9a-f]{2})', out)[-1], 16)
    st['SP'] = int(re.findall(r'SP 0x([0-9a-f]{2})', out)[-1], 16)
    st['DPTR'] = int(re.findall(r'DPTR= 0x([0-9a-f]{4})', out)[-1], 16)
    st['PC'] = int(re.findall(r'^0x([0-9a-f]{4}) ', out, re.M)[-1], 16)
    return st

class Lsp:
    def __init__(self, cwd):
        self.p = subprocess.Popen([LSP, '--stdio'], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.id = 0
    def send(self, msg):
        body = json.dumps(msg).encode()
        self.p.stdin.write(b'Content-Length: %d\r\n\r\n' % len(body) + body); self.p.stdin.flush()
    def read(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if not line: raise EOFError('server closed')
            line = line.strip()
            if not line: break
            if line.lower().startswith(b'content-length:'): length = int(line.split(b':')[1])
        return json.loads(self.p.stdout.read(length))
    def request(self, method, params):
        self.id += 1; self.send({'jsonrpc': '2.0', 'id': self.id, 'method': method, 'params': params})
        while True:
            m = self.read()
            if m.get('id') == self.id and 'method' not in m: return m
            if 'method' in m and 'id' in m:  # a request from the server
                self.send({'jsonrpc': '2.0', 'id': m['id'], 'result': None})
    def notify(self, method, params): self.send({'jsonrpc': '2.0', 'method': method, 'params': params})

def lsp_check(folder, main):
    path = os.path.join(folder, main); uri = 'file://' + path
    text = open(path, encoding='latin-1').read()
    s = Lsp(folder); problems = []
    s.request('initialize', {'processId': None, 'rootUri': 'file://' + folder, 'capabilities': {}})
    s.notify('initialized', {})
    s.notify('textDocument/didOpen', {'textDocument': {'uri': uri, 'languageId': 'korvax', 'version': 1, 'text': text}})
    doc = {'textDocument': {'uri': uri}}
    lines = text.split('\n')
    for method, extra in [('textDocument/documentSymbol', {}), ('textDocument/semanticTokens/full', {}),
                          ('textDocument/foldingRange', {}), ('textDocument/codeLens', {}),
                          ('textDocument/inlayHint', {'range': {'start': {'line': 0, 'character': 0}, 'end': {'line': len(lines), 'character': 0}}}),
                          ('textDocument/formatting', {'options': {'tabSize': 8, 'insertSpaces': True}})]:
        r = s.request(method, {**doc, **extra})
        if 'error' in r: problems.append(f'{method}: {r["error"]["message"]}')
        if method == 'textDocument/formatting' and r.get('result'):
            formatted = apply_edits(text, r['result'])
            with open(path + '.fmt.asm', 'w', encoding='latin-1') as f: f.write(formatted)
    for ln in range(0, len(lines), max(1, len(lines) // 40)):
        for ch in range(0, min(len(lines[ln]), 40), 5):
            pos = {'position': {'line': ln, 'character': ch}}
            for method in ('textDocument/hover', 'textDocument/definition', 'textDocument/references', 'textDocument/completion', 'textDocument/signatureHelp', 'textDocument/documentHighlight'):
                extra = {'context': {'includeDeclaration': True}} if method.endswith('references') else {}
                r = s.request(method, {**doc, **pos, **extra})
                if 'error' in r and r['error'].get('code') not in (-32803,):
                    problems.append(f'{method} {ln}:{ch}: {r["error"]["message"]}')
    s.request('shutdown', None); s.notify('exit', None)
    try: rc = s.p.wait(timeout=10)
    except subprocess.TimeoutExpired: s.p.kill(); rc = 'hang'
    if rc != 0: problems.append(f'exit status {rc}')
    return problems

def offset(text, pos):
    lines = text.split('\n'); return sum(len(l) + 1 for l in lines[:pos['line']]) + pos['character']

def apply_edits(text, edits):
    for e in sorted(edits, key=lambda e: (e['range']['start']['line'], e['range']['start']['character']), reverse=True):
        a = offset(text, e['range']['start']); b = offset(text, e['range']['end'])
        text = text[:a] + e['newText'] + text[b:]
    return text

def judge(src):
    work = tempfile.mkdtemp(prefix='judge-')
    out = os.path.join(work, 'out'); name = os.path.basename(src)
    res = {'file': src}
    # The original, unconverted, through korvax, korvax-run and the server: no crash, no hang.
    raw = os.path.join(work, 'raw'); os.mkdir(raw); shutil.copy(src, os.path.join(raw, name))
    r = sh([KORVAX, name, '-l', '-o', '-e', '-m'], cwd=raw); res['raw_korvax'] = r.returncode
    if r.returncode < 0: res['raw_crash'] = 'korvax signal %d' % -r.returncode
    r = sh([RUN, name, '--cycles', '100000'], cwd=raw); res['raw_run'] = r.returncode
    if r.returncode < 0 or r.returncode > 2: res['raw_crash'] = 'korvax-run status %d' % r.returncode
    try:
        p = lsp_check(raw, name)
        if p: res['raw_lsp'] = p
    except Exception as e:
        res['raw_crash'] = f'lsp {e}'
    r = sh([PORT, src, '-d', out], timeout=60)
    res['port'] = r.returncode
    if r.returncode != 0:
        res['why'] = [l for l in r.stderr.decode('latin-1').splitlines() if ': error:' in l][:2]
        return res
    main = [f for f in os.listdir(out) if os.path.splitext(f)[0] == os.path.splitext(name)[0]][0]
    r = sh([KORVAX, main, '-o', '-e'], cwd=out); res['korvax'] = r.returncode
    base = main.split('.')[0] if not main.startswith('.') else os.path.splitext(main)[0]
    obj = os.path.join(out, base + '.obj')
    if r.returncode != 0: return res
    r = sh([RUN, main, '--cycles', str(CYCLES), '--dump'], cwd=out, timeout=120)
    res['run'] = r.returncode
    try:
        mine = parse_dump(r.stderr.decode('latin-1'))
        shutil.copy(obj, os.path.join(work, 'p.hex'))
        theirs = s51_state(os.path.join(work, 'p.hex'), mine['N'], work)
        diff = [k for k in ('PC', 'A', 'B', 'PSW', 'SP', 'DPTR') if mine[k] != theirs[k]]
        if mine['IRAM'] != theirs['IRAM']:
            diff.append('IRAM@' + ','.join(f'{i:02X}' for i in range(256) if mine['IRAM'][i] != theirs['IRAM'][i])[:40])
        res['s51'] = diff or 'same'; res['N'] = mine['N']
    except Exception as e:
        res['s51'] = f'n/a: {e}'[:80]
    try:
        res['lsp'] = lsp_check(out, main) or 'ok'
        fmt = os.path.join(out, main + '.fmt.asm')
        if os.path.exists(fmt):
            shutil.copy(fmt, os.path.join(out, 'fmtcheck.asm'))
            r = sh([KORVAX, 'fmtcheck.asm', '-o'], cwd=out)
            same = open(os.path.join(out, 'fmtcheck.obj')).read() == open(obj).read() if r.returncode == 0 else False
            res['format'] = 'same obj' if same else f'DIFFERS (status {r.returncode})'
    except Exception as e:
        res['lsp'] = f'FAIL {e}'
    shutil.rmtree(work, ignore_errors=True)
    return res

for src in sys.argv[2:]:
    try: print(json.dumps(judge(os.path.abspath(src))), flush=True)
    except Exception as e: print(json.dumps({'file': src, 'crash': str(e)}), flush=True)
