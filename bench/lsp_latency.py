#!/usr/bin/env python3
"""Times korvax-lsp from a change of a buffer to the diagnostics of that
change, and watches the server's memory across many edits.

The client opens SOURCE, then edits one line in its middle over and over,
putting a faulty statement there and taking it out again, each time waiting
for the diagnostics that show the new state. The time of an edit runs from
the write of the didChange to the read of its publishDiagnostics, so it holds
the server's quiet time before it assembles, the whole assembly and the
answer.

    lsp_latency.py [--edits N] SERVER SOURCE

Prints the edit times (median, 90th percentile, maximum) and the server's
resident memory after opening and after every tenth of the edits, with its
peak.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

FAULT = "        mov a            ; operand expected\n"


class Client:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 1

    def send(self, message):
        message["jsonrpc"] = "2.0"
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server closed its output")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        ident = self.next_id
        self.next_id += 1
        self.send({"id": ident, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == ident:
                return message

    def diagnostics(self, uri):
        while True:
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return message["params"]["diagnostics"]


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--edits", type=int, default=1000)
    parser.add_argument("server")
    parser.add_argument("source")
    args = parser.parse_args()

    path = os.path.abspath(args.source)
    uri = "file://" + path
    with open(path) as source:
        text = source.read()
    lines = text.count("\n")
    middle = lines // 2

    client = Client([args.server])
    pid = client.process.pid
    client.request("initialize", {"processId": os.getpid(), "rootUri": "file://" + os.path.dirname(path),
                                  "capabilities": {}})
    client.send({"method": "initialized", "params": {}})
    client.send({"method": "textDocument/didOpen",
                 "params": {"textDocument": {"uri": uri, "languageId": "korvax", "version": 1, "text": text}}})
    if client.diagnostics(uri):
        sys.exit(f"{args.source} is not free of errors")
    memory = [("opened", resident_kib(pid))]

    times = []
    faulty = False
    at_line = {"line": middle, "character": 0}
    for edit in range(1, args.edits + 1):
        if faulty:
            change = {"range": {"start": at_line, "end": {"line": middle + 1, "character": 0}}, "text": ""}
        else:
            change = {"range": {"start": at_line, "end": at_line}, "text": FAULT}
        faulty = not faulty
        started = time.perf_counter()
        client.send({"method": "textDocument/didChange",
                     "params": {"textDocument": {"uri": uri, "version": edit + 1}, "contentChanges": [change]}})
        found = client.diagnostics(uri)
        times.append((time.perf_counter() - started) * 1000)
        if bool(found) != faulty or (found and found[0]["range"]["start"]["line"] != middle):
            sys.exit(f"edit {edit}: wrong diagnostics {found}")
        if edit % max(1, args.edits // 10) == 0:
            memory.append((f"after {edit}", resident_kib(pid)))
    peak = resident_kib(pid, "VmHWM")

    client.request("shutdown", None)
    client.send({"method": "exit"})
    status = client.process.wait(timeout=10)

    times.sort()
    print(f"source: {lines} lines; {args.edits} edits, each to its diagnostics")
    print(f"edit to diagnostics: median {statistics.median(times):.1f} ms, "
          f"90th percentile {times[int(len(times) * 0.9) - 1]:.1f} ms, maximum {times[-1]:.1f} ms")
    print("server resident memory (KiB): " + ", ".join(f"{name} {kib}" for name, kib in memory) + f"; peak {peak}")
    print(f"exit status after shutdown and exit: {status}")
    if status != 0:
        sys.exit("the server must end with status 0 after shutdown and exit")


if __name__ == "__main__":
    main()
