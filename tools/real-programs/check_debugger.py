#!/usr/bin/env python3
"""Drives korvax-dap through a session on each program korvax-port converts, one JSON line a program.

usage: check_debugger.py BUILD_DIR FILE...

The session: launch stopped on entry, two line breakpoints, steps in and over with the stack, scopes
and variables at each stop, steps back, continue, pause, an evaluation and a disassembly, disconnect.
Every answer must be a success and the adapter must end by itself."""
import json, os, subprocess, sys, tempfile, shutil, time, select

B = sys.argv[1]
DAP = f'{B}/dap/korvax-dap'; PORT = f'{B}/port/korvax-port'

class Dap:
    def __init__(self, cwd):
        self.p = subprocess.Popen([DAP], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.seq = 0; self.events = []
    def read(self, timeout=10):
        buf = getattr(self, 'buf', b'')
        end = time.time() + timeout
        while True:
            head = buf.find(b'\r\n\r\n')
            if head >= 0:
                length = int([l.split(b':')[1] for l in buf[:head].split(b'\r\n') if l.lower().startswith(b'content-length')][0])
                if len(buf) >= head + 4 + length:
                    self.buf = buf[head + 4 + length:]
                    return json.loads(buf[head + 4:head + 4 + length])
            r, _, _ = select.select([self.p.stdout], [], [], max(0, end - time.time()))
            if not r: self.buf = buf; raise TimeoutError('no message')
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk: raise EOFError('adapter closed')
            buf += chunk
    def request(self, command, args=None):
        self.seq += 1
        body = json.dumps({'seq': self.seq, 'type': 'request', 'command': command, 'arguments': args or {}}).encode()
        self.p.stdin.write(b'Content-Length: %d\r\n\r\n' % len(body) + body); self.p.stdin.flush()
        while True:
            m = self.read()
            if m['type'] == 'event': self.events.append(m); continue
            if m['type'] == 'response' and m['request_seq'] == self.seq: return m
    def wait_event(self, name, timeout=10):
        for i, e in enumerate(self.events):
            if e['event'] == name: return self.events.pop(i)
        end = time.time() + timeout
        while time.time() < end:
            m = self.read(end - time.time())
            if m['type'] == 'event' and m['event'] == name: return m
            if m['type'] == 'event': self.events.append(m)
        raise TimeoutError(name)

def judge(src):
    work = tempfile.mkdtemp(prefix='dapj-'); out = os.path.join(work, 'out')
    if subprocess.run([PORT, src, '-d', out], capture_output=True).returncode != 0: return None
    base = os.path.splitext(os.path.basename(src))[0]
    main = [f for f in os.listdir(out) if os.path.splitext(f)[0] == base][0]
    d = Dap(out); bad = []
    def ok(command, args=None):
        r = d.request(command, args)
        if not r['success']: bad.append(f"{command}: {r.get('message')}")
        return r
    ok('initialize', {'adapterID': 'korvax', 'linesStartAt1': True, 'columnsStartAt1': True})
    r = d.request('launch', {'program': os.path.join(out, main), 'stopOnEntry': True})
    if not r['success']:
        return {'file': src, 'launch': r.get('message')}
    ok('setBreakpoints', {'source': {'path': os.path.join(out, main)}, 'breakpoints': [{'line': 12}, {'line': 30}]})
    ok('configurationDone')
    d.wait_event('stopped')
    for step in range(12):
        ok('next' if step % 3 else 'stepIn', {'threadId': 1})
        d.wait_event('stopped')
        st = ok('stackTrace', {'threadId': 1})
        for frame in st.get('body', {}).get('stackFrames', [])[:1]:
            for scope in ok('scopes', {'frameId': frame['id']}).get('body', {}).get('scopes', []):
                ok('variables', {'variablesReference': scope['variablesReference']})
    for _ in range(3):
        ok('stepBack', {'threadId': 1}); d.wait_event('stopped')
    ok('continue', {'threadId': 1})
    time.sleep(0.2)
    ok('pause', {'threadId': 1})
    try: d.wait_event('stopped', 5)
    except TimeoutError: pass  # it may have stopped on its own at a breakpoint or the end
    ok('evaluate', {'expression': 'A', 'context': 'watch'})
    ok('disassemble', {'memoryReference': '0', 'instructionCount': 50})
    ok('disconnect', {})
    try: rc = d.p.wait(timeout=5)
    except subprocess.TimeoutExpired: d.p.kill(); rc = 'hang'
    shutil.rmtree(work, ignore_errors=True)
    return {'file': src, 'bad': bad, 'exit': rc}

for src in sys.argv[2:]:
    try:
        r = judge(os.path.abspath(src))
        if r: print(json.dumps(r), flush=True)
    except Exception as e:
        print(json.dumps({'file': src, 'crash': repr(e)}), flush=True)
