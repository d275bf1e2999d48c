#!/usr/bin/env python3
"""Times korvax-lsp from a change of a buffer to the diagnostics of that
change, times every other request on the same source, counts the
diagnostics published while the user types on, and watches the server's
memory across many edits beside korvax's own for the same source.

The client opens SOURCE, then edits one line in its middle over and over,
putting a faulty statement there and taking it out again, each time waiting
for the diagnostics that show the new state. The time of an edit runs from
the write of the didChange to the read of its publishDiagnostics, so it holds
the server's quiet time before it assembles, the whole assembly and the
answer.

    lsp_latency.py [--edits N] [--korvax KORVAX] SERVER SOURCE

Prints the edit times (median, 90th percentile, maximum), each request's
time (median of REPEAT) as the first request after an edit and asked
again, korvax's own time on the source, the publishes seen while typing one
key each 20 ms,
and the server's resident memory after opening and after every tenth of the
edits, with its peak and korvax's peak on the same source.
"""
import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

FAULT = "        mov a            ; operand expected\n"
REPEAT = 5
TYPING_GAP = 0.020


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
        return json.loads(self.receive_bytes())

    def receive_bytes(self):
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
        return self.process.stdout.read(length)

    def timed_request(self, method, params):
        """The answer, and the milliseconds from the write of the request to
        the read of the answer's last byte (the client's decoding left out)."""
        ident = self.next_id
        self.next_id += 1
        started = time.perf_counter()
        self.send({"id": ident, "method": method, "params": params})
        while True:
            body = self.receive_bytes()
            taken = (time.perf_counter() - started) * 1000
            message = json.loads(body)
            if message.get("id") == ident:
                return message, taken

    def request(self, method, params):
        ident = self.next_id
        self.next_id += 1
        self.send({"id": ident, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == ident:
                return message

    def diagnostics(self, uri):
        """The errors of the next publish for `uri`; the server's warnings are left out."""
        while True:
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return [d for d in message["params"]["diagnostics"] if d.get("severity", 1) == 1]

    def publishes_until(self, deadline, uri):
        """Counts the publishes for `uri` that arrive before `deadline`."""
        count = 0
        while True:
            wait = deadline - time.perf_counter()
            if wait <= 0:
                return count
            ready, _, _ = select.select([self.process.stdout], [], [], wait)
            if not ready:
                return count
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                count += 1


def korvax_peak_kib(korvax, path):
    """korvax's own peak resident memory for the source, with the outputs the server asks for, as GNU
    time reports it (a fork of this script would count its own memory); none without /usr/bin/time."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "source.asm")
        with open(path) as source, open(copy, "w") as target:
            target.write(source.read())
        run = subprocess.run(["/usr/bin/time", "-f", "%M", korvax, "source.asm", "-e", "-l", "-m", "-o", "-qx"],
                             cwd=folder, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        last = run.stderr.strip().splitlines()[-1:]
        return int(last[0]) if last and last[0].isdigit() else None


def korvax_ms(korvax, path):
    """korvax's own time for the source with its error, listing, map and object files, median of
    REPEAT runs, beside the edit-to-diagnostics time (the server's assembly writes no listing text
    and no map file)."""
    taken = []
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "source.asm")
        with open(path) as source, open(copy, "w") as target:
            target.write(source.read())
        for _ in range(REPEAT):
            started = time.perf_counter()
            subprocess.run([korvax, "source.asm", "-e", "-l", "-m", "-o", "-qx"], cwd=folder, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            taken.append((time.perf_counter() - started) * 1000)
    return statistics.median(taken)


def request_times(client, uri, text, version):
    """The median time of each request at a few places of the source, and
    the time of the same request as the first one after an edit (the
    server's caches of the document are then new). Returns the times and
    the last version sent."""
    lines = text.split("\n")
    # A label's use and its definition, a mnemonic, a number: the first
    # statement with a label and an operand that names one.
    label_line = next(i for i, line in enumerate(lines) if line[:1].isalpha() and ":" in line.split(";")[0])
    label = lines[label_line].split(":")[0]
    use_line = next((i for i, line in enumerate(lines) if i != label_line and label in line.split(";")[0]),
                    label_line)
    use = {"line": use_line, "character": lines[use_line].index(label) + 1}
    mnemonic = {"line": label_line, "character": len(label) + 4}
    document = {"uri": uri}
    whole = {"start": {"line": 0, "character": 0}, "end": {"line": len(lines), "character": 0}}
    screen = {"start": {"line": use_line, "character": 0}, "end": {"line": use_line + 60, "character": 0}}
    requests = [
        ("hover", "textDocument/hover", {"textDocument": document, "position": use}),
        ("hover on a mnemonic", "textDocument/hover", {"textDocument": document, "position": mnemonic}),
        ("definition", "textDocument/definition", {"textDocument": document, "position": use}),
        ("references", "textDocument/references",
         {"textDocument": document, "position": use, "context": {"includeDeclaration": True}}),
        ("documentHighlight", "textDocument/documentHighlight", {"textDocument": document, "position": use}),
        ("prepareRename", "textDocument/prepareRename", {"textDocument": document, "position": use}),
        ("rename", "textDocument/rename", {"textDocument": document, "position": use, "newName": "renamed_label"}),
        ("completion", "textDocument/completion", {"textDocument": document, "position": use}),
        ("signatureHelp", "textDocument/signatureHelp", {"textDocument": document, "position": mnemonic}),
        ("documentSymbol", "textDocument/documentSymbol", {"textDocument": document}),
        ("workspace/symbol", "workspace/symbol", {"query": label[:3]}),
        ("foldingRange", "textDocument/foldingRange", {"textDocument": document}),
        ("inlayHint (a screen)", "textDocument/inlayHint", {"textDocument": document, "range": screen}),
        ("codeLens", "textDocument/codeLens", {"textDocument": document}),
        ("semanticTokens/full", "textDocument/semanticTokens/full", {"textDocument": document}),
        ("rangeFormatting (a screen)", "textDocument/rangeFormatting",
         {"textDocument": document, "range": screen, "options": {"tabSize": 8, "insertSpaces": True}}),
        ("formatting", "textDocument/formatting",
         {"textDocument": document, "options": {"tabSize": 8, "insertSpaces": True}}),
        ("codeAction", "textDocument/codeAction",
         {"textDocument": document, "range": whole, "context": {"diagnostics": []}}),
    ]
    times = []
    # A comment line added at the end and taken out again: the text changes, no line moves.
    end = {"line": len(lines) - 1, "character": 0}
    edits = [{"range": {"start": end, "end": end}, "text": "; edited\n"},
             {"range": {"start": end, "end": {"line": len(lines), "character": 0}}, "text": ""}]
    for name, method, params in requests:
        taken = []
        cold = []
        for repeat in range(REPEAT):
            version += 1
            client.send({"method": "textDocument/didChange",
                         "params": {"textDocument": {"uri": uri, "version": version},
                                    "contentChanges": [edits[repeat % 2]]}})
            client.diagnostics(uri)
            answer, first = client.timed_request(method, params)
            cold.append(first)
            if "error" in answer:
                sys.exit(f"{name}: {answer['error']}")
            _, again = client.timed_request(method, params)
            taken.append(again)
        if REPEAT % 2:
            version += 1
            client.send({"method": "textDocument/didChange",
                         "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [edits[1]]}})
            client.diagnostics(uri)
        times.append((name, statistics.median(cold), statistics.median(taken)))
    return times, version


def typing(client, uri, middle, version):
    """Types one character each TYPING_GAP at the middle line, then waits for
    the last diagnostics; counts the publishes while typing."""
    keys = 40
    published = 0
    text = "        nop ; " + "x" * keys
    position = {"line": middle, "character": 0}
    client.send({"method": "textDocument/didChange",
                 "params": {"textDocument": {"uri": uri, "version": version},
                            "contentChanges": [{"range": {"start": position, "end": position}, "text": "\n"}]}})
    for key in range(keys + 14):
        version += 1
        at = {"line": middle, "character": key}
        client.send({"method": "textDocument/didChange",
                     "params": {"textDocument": {"uri": uri, "version": version},
                                "contentChanges": [{"range": {"start": at, "end": at}, "text": text[key]}]}})
        published += client.publishes_until(time.perf_counter() + TYPING_GAP, uri)
    published += client.publishes_until(time.perf_counter() + 1.0, uri)
    return keys + 14, published, version


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--edits", type=int, default=1000)
    parser.add_argument("--korvax", type=os.path.abspath, help="korvax, for its own memory on the source")
    parser.add_argument("server")
    parser.add_argument("source")
    args = parser.parse_args()

    path = os.path.abspath(args.source)
    uri = "file://" + path
    with open(path) as source:
        text = source.read()
    lines = text.count("\n")
    middle = lines // 2

    own = korvax_peak_kib(args.korvax, path) if args.korvax else None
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
    requests, version = request_times(client, uri, text, args.edits + 1)
    keys, published, _ = typing(client, uri, middle, version + 1)
    peak = resident_kib(pid, "VmHWM")

    client.request("shutdown", None)
    client.send({"method": "exit"})
    status = client.process.wait(timeout=10)

    times.sort()
    print(f"source: {lines} lines; {args.edits} edits, each to its diagnostics")
    print(f"edit to diagnostics: median {statistics.median(times):.1f} ms, "
          f"90th percentile {times[int(len(times) * 0.9) - 1]:.1f} ms, maximum {times[-1]:.1f} ms")
    print("requests, median ms from the request's write to its answer's last byte "
          "(first after an edit / again):")
    for name, cold, taken in requests:
        print(f"  {name}: {cold:.1f} / {taken:.1f}")
    print(f"typing {keys} keys {TYPING_GAP * 1000:.0f} ms apart: {published} diagnostics published meanwhile and after")
    print("server resident memory (KiB): " + ", ".join(f"{name} {kib}" for name, kib in memory) + f"; peak {peak}")
    if args.korvax:
        if own:
            print(f"korvax's own peak on the same source (KiB): {own}; the server's is {peak / own:.2f} times it")
        print(f"korvax's own run with -e -l -m -o: median {korvax_ms(args.korvax, path):.1f} ms")
    print(f"exit status after shutdown and exit: {status}")
    if status != 0:
        sys.exit("the server must end with status 0 after shutdown and exit")


if __name__ == "__main__":
    main()
