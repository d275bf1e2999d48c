#!/usr/bin/env python3
"""korvax-dap's answer times: bench/dap_speed.py KORVAX_DAP [SOURCE]

Drives the adapter over its standard input and output as an editor does and
prints, each against its target: a step (stepIn to the stopped event, the
median of 200), a breakpoint hit found after a long run (instructions per
second while searching), and a step back over the last 10,000 steps.
"""
import json, os, select, statistics, subprocess, sys, tempfile, time

LOOP = """        org  0
        mov  r5,#40
        mov  r6,#0
outer:  mov  r7,#0
inner:  inc  30h
        djnz r7,inner
        djnz r6,outer
        djnz r5,outer
done:   nop
        sjmp outer
"""


class Adapter:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.seq = 0

    def send(self, command, arguments=None):
        self.seq += 1
        body = json.dumps({"seq": self.seq, "type": "request", "command": command, "arguments": arguments or {}}).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()
        return self.seq

    def message(self):
        while True:
            if b"\r\n\r\n" in self.buffer:
                head, rest = self.buffer.split(b"\r\n\r\n", 1)
                length = int(head.split(b":")[1])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            select.select([self.process.stdout], [], [], 30)
            self.buffer += os.read(self.process.stdout.fileno(), 65536)

    def until(self, test):
        while True:
            message = self.message()
            if test(message):
                return message

    def request(self, command, arguments=None):
        seq = self.send(command, arguments)
        return self.until(lambda m: m.get("type") == "response" and m.get("request_seq") == seq)

    def stopped(self):
        return self.until(lambda m: m.get("type") == "event" and m.get("event") == "stopped")


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="dap-bench")
    source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(folder, "loop.asm")
    if len(sys.argv) <= 2:
        with open(source, "w") as file:
            file.write(LOOP)
    adapter = Adapter(program)
    adapter.request("initialize", {"adapterID": "korvax"})
    adapter.request("launch", {"program": source, "stopOnEntry": True})
    adapter.request("configurationDone")
    adapter.stopped()

    times = []
    for _ in range(200):
        start = time.perf_counter()
        adapter.send("stepIn", {"threadId": 1})
        adapter.stopped()
        times.append((time.perf_counter() - start) * 1000)
    step = statistics.median(times)
    print(f"step: {step:.2f} ms median of 200 (target 5 ms: {step / 5:.2f} of it)")

    # 40 x 256 x 256 inner loops of two instructions before "done".
    adapter.request("setBreakpoints", {"source": {"path": source}, "breakpoints": [{"line": 9}]})
    start = time.perf_counter()
    adapter.send("continue", {"threadId": 1})
    adapter.stopped()
    seconds = time.perf_counter() - start
    instructions = 2 + 40 * (256 * (1 + 256 * 2 + 1) + 1)
    print(f"breakpoint hit after {instructions} instructions: {seconds * 1000:.1f} ms, "
          f"{instructions / seconds / 1e6:.1f} million instructions per second "
          f"(the engine's own target is 50: {instructions / seconds / 50e6:.2f} of it)")

    adapter.request("setBreakpoints", {"source": {"path": source}, "breakpoints": []})
    for _ in range(10000):
        adapter.send("stepIn", {"threadId": 1})
        adapter.stopped()
    times = []
    for _ in range(50):
        start = time.perf_counter()
        adapter.send("stepBack", {"threadId": 1})
        adapter.stopped()
        times.append((time.perf_counter() - start) * 1000)
    back = statistics.median(times)
    print(f"step back over the last 10,000 steps: {back:.2f} ms median of 50 "
          f"(a step forward: {step:.2f} ms; ratio {back / step:.2f})")
    adapter.request("disconnect")


if __name__ == "__main__":
    main()
