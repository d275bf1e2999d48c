#!/usr/bin/env python3
"""Writes a large, realistic 8051 program twice: once in korvax's source
language and once in as31's directive syntax, with the same instructions
and the same bytes at the same addresses.

The program is a pile of subroutines (loops, forward skips, calls in both
directions, ajmp/acall within their 2K page), lookup tables, strings, jump
tables and EQU names whose texts use low/high and * / + -, with comments and
blank lines in between. Everything is decided by a fixed seed.

    generate.py [--scale F] [--seed N] KORVAX_OUT AS31_OUT

At scale 1 the source has about 60,000 lines and close to 64 KiB of code.
"""
import argparse
import random
import sys

# --------------------------------------------------------------------------
# Expressions, rendered for each assembler. korvax takes an EQU name as a
# text evaluated at each use; as31 wants .equ values known in its first
# pass, so its version writes the EQU text in place, in parentheses, which is
# what korvax's evaluation of the name amounts to.


class Num:
    def __init__(self, value, style="dec"):
        self.value, self.style = value, style

    def korvax(self):
        v = self.value
        if self.style == "hex":
            return "0%Xh" % v if v > 9 else "%d" % v
        if self.style == "hexlow":
            return "0%xh" % v if v > 9 else "%d" % v
        if self.style == "bin":
            return "%sb" % bin(v)[2:]
        if self.style == "oct":
            return "%so" % oct(v)[2:]
        if self.style == "decd":
            return "%dd" % v
        return "%d" % v

    as31 = korvax

    def value_of(self, env):
        return self.value


class Char:
    def __init__(self, ch):
        self.ch = ch

    def korvax(self):
        return "'%s'" % self.ch

    as31 = korvax

    def value_of(self, env):
        return ord(self.ch)


class Sym:
    """A label or an SFR name: written the same way for both assemblers."""

    def __init__(self, name):
        self.name = name

    def korvax(self):
        return self.name

    as31 = korvax

    def value_of(self, env):
        return env[self.name]


class EquRef:
    def __init__(self, name, equs):
        self.name, self.equs = name, equs

    def korvax(self):
        return self.name

    def as31(self):
        return "(" + self.equs[self.name].as31() + ")"

    def value_of(self, env):
        return self.equs[self.name].value_of(env)


class Fn:
    def __init__(self, word, arg):
        self.word, self.arg = word, arg

    def korvax(self):
        return "%s(%s)" % (self.word, self.arg.korvax())

    def as31(self):
        if self.word == "low":
            return "((%s)&0xff)" % self.arg.as31()
        return "(((%s)/256)&0xff)" % self.arg.as31()

    def value_of(self, env):
        v = self.arg.value_of(env) & 0xFFFF
        return v & 0xFF if self.word == "low" else v >> 8


class Group:
    def __init__(self, inner):
        self.inner = inner

    def korvax(self):
        return "(" + self.inner.korvax() + ")"

    def as31(self):
        return "(" + self.inner.as31() + ")"

    def value_of(self, env):
        return self.inner.value_of(env)


class Op:
    """A binary operation. Operands of * and / are always single terms
    (numbers, names, functions, groups), and nothing ever goes below zero,
    so both assemblers read the text alike."""

    def __init__(self, op, left, right):
        self.op, self.left, self.right = op, left, right

    def korvax(self):
        return self.left.korvax() + self.op + self.right.korvax()

    def as31(self):
        return self.left.as31() + self.op + self.right.as31()

    def value_of(self, env):
        a, b = self.left.value_of(env), self.right.value_of(env)
        if self.op == "+":
            return a + b
        if self.op == "-":
            return a - b
        return a * b if self.op == "*" else a // b


# --------------------------------------------------------------------------
# Statements. An operand is a list of pieces: plain text, written the same
# for both, or an expression. Each statement knows its size in bytes.


class Operand:
    def __init__(self, *pieces):
        self.pieces = pieces

    def render(self, dialect):
        return "".join(p if isinstance(p, str) else getattr(p, dialect)() for p in self.pieces)

    def exprs(self):
        return [p for p in self.pieces if not isinstance(p, str)]


class Ins:
    def __init__(self, mnemonic, operands, size, comment=None):
        self.mnemonic, self.operands, self.size, self.comment = mnemonic, operands, size, comment
        self.label = None
        self.branch = None      # (kind, target label) for relative or page branches
        self.byte_exprs = []    # expressions that must give 0-255
        self.address = None


class Data:
    def __init__(self, word, items, size):
        self.word, self.items, self.size = word, items, size   # word "db" or "dw"
        self.label = None
        self.comment = None
        self.address = None


class Line:
    """A line without code: blank, comment, label alone, equ or org."""

    def __init__(self, kind, text="", name=None, expr=None):
        self.kind, self.text, self.name, self.expr = kind, text, name, expr
        self.size = 0
        self.address = None


SFR_BYTES = ["acc", "b", "psw", "dpl", "dph", "p1", "p2", "sp", "tl0", "th0", "tl1", "th1", "sbuf",
             "tmod", "tcon", "scon", "ie", "ip", "pcon", "t2con", "tl2", "th2"]
SFR_ADDRESS = {"acc": 0xE0, "b": 0xF0, "psw": 0xD0, "dpl": 0x82, "dph": 0x83, "p1": 0x90, "p2": 0xA0,
               "sp": 0x81, "tl0": 0x8A, "th0": 0x8C, "tl1": 0x8B, "th1": 0x8D, "sbuf": 0x99,
               "tmod": 0x89, "tcon": 0x88, "scon": 0x98, "ie": 0xA8, "ip": 0xB8, "pcon": 0x87,
               "t2con": 0xC8, "tl2": 0xCC, "th2": 0xCD}
# Bit names that mov, jb and the rest may take: none begins with "r", which
# mov would first try as a register name.
SFR_BITS = {"acc.0": 0xE0, "acc.3": 0xE3, "acc.7": 0xE7, "b.1": 0xF1, "b.6": 0xF6, "psw.5": 0xD5,
            "p1.0": 0x90, "p1.4": 0x94, "p1.7": 0x97, "p3.2": 0xB2, "cy": 0xD7, "ov": 0xD2,
            "f0": 0xD5, "tf0": 0x8D, "tr0": 0x8C, "tf1": 0x8F, "tr1": 0x8E, "ti": 0x99,
            "ea": 0xAF, "es": 0xAC, "et0": 0xA9, "ex0": 0xA8, "it0": 0x88, "tr2": 0xCA,
            "tf2": 0xCF, "exf2": 0xCE}
WORDS = ("the count is kept in a register bank so the caller keeps its own value; read the "
         "port twice to filter a bounce; scale the reading into the table range; step the "
         "pointer past the header byte; the timer reload gives the baud rate; wait for the "
         "flag before the next byte; clear the carry before the subtraction; a zero result "
         "ends the loop early; save the accumulator across the call").split()
TEXT_WORDS = ["Ready", "Error", "Motor", "Speed", "Temp", "Level", "Pump", "Valve", "OK", "Fault",
              "Start", "Stop", "Mode", "Set", "Low", "High", "Alarm", "Door", "Open", "Closed"]


class Generator:
    def __init__(self, seed, scale):
        self.rng = random.Random(seed)
        self.scale = scale
        self.items = []          # statements in source order
        self.equs = {}           # name -> expression
        self.byte_equs = []      # EQU names whose value is a byte constant
        self.word_equs = []      # EQU names of 16-bit constants
        self.var_equs = []       # EQU names of internal RAM variables (30h-7Fh)
        self.size_equs = []      # EQU names of table lengths (later labels)
        self.subs = []           # subroutine entry labels, in order
        self.tables = []         # (label, end label, length) of byte tables
        self.serial = 0
        self.address = 0         # running size, for the stop condition

    # -- helpers ---------------------------------------------------------
    def name(self, stem):
        self.serial += 1
        return "%s_%d" % (stem, self.serial)

    def comment(self):
        n = self.rng.randint(3, 9)
        start = self.rng.randrange(len(WORDS) - n)
        return " ".join(WORDS[start:start + n])

    def num(self, value, style=None):
        style = style or self.rng.choice(["dec", "dec", "hex", "hex", "hexlow", "bin", "oct", "decd"])
        if style == "bin" and value > 63:
            style = "hex"
        return Num(value, style)

    def byte_expr(self):
        """An expression worth 0-255, in one of the forms a firmware writer uses."""
        r = self.rng.random()
        if r < 0.30:
            return self.num(self.rng.randrange(256))
        if r < 0.45 and self.byte_equs:
            return EquRef(self.rng.choice(self.byte_equs), self.equs)
        if r < 0.55 and self.byte_equs:
            return Op("+", EquRef(self.rng.choice(self.byte_equs[-20:]), self.equs), self.num(self.rng.randrange(8)))
        if r < 0.65 and self.subs:
            return Fn(self.rng.choice(["low", "high"]), Sym(self.rng.choice(self.subs)))
        if r < 0.72 and self.word_equs:
            return Fn(self.rng.choice(["low", "high"]), EquRef(self.rng.choice(self.word_equs), self.equs))
        if r < 0.80 and self.size_equs:
            return EquRef(self.rng.choice(self.size_equs), self.equs)
        if r < 0.88:
            return Char(self.rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return Op("*", self.num(self.rng.randrange(1, 16)), self.num(self.rng.randrange(1, 16)))

    def direct(self):
        """A direct address: a variable name, an SFR name or a number."""
        r = self.rng.random()
        if r < 0.5 and self.var_equs:
            return EquRef(self.rng.choice(self.var_equs), self.equs)
        if r < 0.8:
            return Sym(self.rng.choice(SFR_BYTES))
        return self.num(self.rng.randrange(0x30, 0x80))

    def bit(self):
        if self.rng.random() < 0.7:
            return Sym(self.rng.choice(list(SFR_BITS)))
        return self.num(self.rng.randrange(0x00, 0x80))

    def reg(self):
        return "r%d" % self.rng.randrange(8)

    def ri(self):
        return "@r%d" % self.rng.randrange(2)

    def add(self, item):
        self.items.append(item)
        self.address += item.size
        return item

    def ins(self, mnemonic, operands, size, comment=None):
        return self.add(Ins(mnemonic, [o if isinstance(o, Operand) else Operand(o) for o in operands], size, comment))

    # -- EQU block -------------------------------------------------------
    def equ_block(self, count):
        self.add(Line("comment", "constants and variables of the next module"))
        for _ in range(count):
            kind = self.rng.random()
            if kind < 0.35 or not self.byte_equs:
                name = self.name("k")
                self.equs[name] = self.num(self.rng.randrange(1, 200))
                self.byte_equs.append(name)
            elif kind < 0.55:
                name = self.name("var")
                self.equs[name] = self.num(self.rng.randrange(0x30, 0x80), "hex")
                self.var_equs.append(name)
            elif kind < 0.75:
                name = self.name("w")
                base = EquRef(self.rng.choice(self.byte_equs), self.equs)
                form = self.rng.randrange(3)
                if form == 0:
                    expr = Op("+", Op("*", base, self.num(self.rng.randrange(2, 200))), self.num(self.rng.randrange(100)))
                elif form == 1:
                    expr = Op("*", Group(Op("+", base, self.num(self.rng.randrange(1, 50)))), self.num(self.rng.randrange(2, 100)))
                else:
                    expr = Op("-", Op("/", self.num(self.rng.randrange(4000, 60000)), self.num(self.rng.randrange(2, 9))), base)
                self.equs[name] = expr
                self.word_equs.append(name)
            else:
                name = self.name("kk")
                a = EquRef(self.rng.choice(self.byte_equs), self.equs)
                self.equs[name] = Op("/", a, self.num(self.rng.randrange(1, 5)))
                self.byte_equs.append(name)
            self.add(Line("equ", name=name, expr=self.equs[name]))
        self.add(Line("blank"))

    # -- code ------------------------------------------------------------
    def body_instruction(self):
        """One instruction of a subroutine body; returns it."""
        rng = self.rng
        pick = rng.random()
        if pick < 0.10:
            return self.ins("mov", ["a", self.reg()], 1)
        if pick < 0.16:
            return self.ins("mov", [self.reg(), "a"], 1)
        if pick < 0.22:
            ins = self.ins("mov", [self.reg(), Operand("#", self.byte_expr())], 2)
            ins.byte_exprs = ins.operands[1].exprs()
            return ins
        if pick < 0.28:
            ins = self.ins("mov", ["a", Operand("#", self.byte_expr())], 2)
            ins.byte_exprs = ins.operands[1].exprs()
            return ins
        if pick < 0.33:
            return self.ins("mov", ["a", Operand(self.direct())], 2)
        if pick < 0.37:
            return self.ins("mov", [Operand(self.direct()), "a"], 2)
        if pick < 0.40:
            ins = self.ins("mov", [Operand(self.direct()), Operand("#", self.byte_expr())], 3)
            ins.byte_exprs = ins.operands[1].exprs()
            return ins
        if pick < 0.42:
            return self.ins("mov", [Operand(self.direct()), Operand(self.direct())], 3)
        if pick < 0.44:
            return self.ins("mov", [self.ri(), "a"], 1) if rng.random() < 0.5 else self.ins("mov", ["a", self.ri()], 1)
        if pick < 0.46:
            return self.ins("mov", [Operand(self.direct()), self.reg()], 2) if rng.random() < 0.5 else \
                self.ins("mov", [self.reg(), Operand(self.direct())], 2)
        if pick < 0.48:
            return self.ins("mov", ["c", Operand(self.bit())], 2) if rng.random() < 0.5 else \
                self.ins("mov", [Operand(self.bit()), "c"], 2)
        if pick < 0.50:
            pool = self.subs if not self.tables or rng.random() < 0.6 else [t[0] for t in self.tables]
            target = rng.choice(pool[-300:]) if pool else "main"
            return self.ins("mov", ["dptr", Operand("#", Sym(target) if rng.random() < 0.7 else
                                                    Op("+", Sym(target), self.num(rng.randrange(1, 9))))], 3)
        if pick < 0.58:
            op = rng.choice(["add", "addc", "subb", "anl", "orl", "xrl"])
            form = rng.randrange(4)
            if form == 0:
                return self.ins(op, ["a", self.reg()], 1)
            if form == 1:
                return self.ins(op, ["a", self.ri()], 1)
            if form == 2:
                ins = self.ins(op, ["a", Operand("#", self.byte_expr())], 2)
                ins.byte_exprs = ins.operands[1].exprs()
                return ins
            return self.ins(op, ["a", Operand(self.direct())], 2)
        if pick < 0.61:
            op = rng.choice(["anl", "orl", "xrl"])
            if rng.random() < 0.5:
                return self.ins(op, [Operand(self.direct()), "a"], 2)
            ins = self.ins(op, [Operand(self.direct()), Operand("#", self.byte_expr())], 3)
            ins.byte_exprs = ins.operands[1].exprs()
            return ins
        if pick < 0.66:
            op = rng.choice(["inc", "dec"])
            form = rng.randrange(4)
            if form == 0:
                return self.ins(op, [self.reg()], 1)
            if form == 1:
                return self.ins(op, ["a"], 1)
            if form == 2:
                return self.ins(op, [self.ri()], 1)
            return self.ins(op, [Operand(self.direct())], 2)
        if pick < 0.67:
            return self.ins("inc", ["dptr"], 1)
        if pick < 0.71:
            return self.ins(rng.choice(["clr", "cpl", "rl", "rr", "rlc", "rrc", "swap", "da"]), ["a"], 1)
        if pick < 0.74:
            op = rng.choice(["setb", "clr", "cpl"])
            return self.ins(op, ["c"], 1) if rng.random() < 0.3 else self.ins(op, [Operand(self.bit())], 2)
        if pick < 0.75:
            op = rng.choice(["anl", "orl"])
            return self.ins(op, ["c", Operand(self.bit())], 2) if rng.random() < 0.5 else \
                self.ins(op, ["c", Operand("/", self.bit())], 2)
        if pick < 0.77:
            return self.ins(rng.choice(["mul", "div"]), ["ab"], 1)
        if pick < 0.79:
            return self.ins("xch", ["a", rng.choice([self.reg(), self.ri()])], 1) if rng.random() < 0.6 else \
                self.ins("xch", ["a", Operand(self.direct())], 2)
        if pick < 0.80:
            return self.ins("xchd", ["a", self.ri()], 1)
        if pick < 0.82:
            return self.ins("movc", ["a", rng.choice(["@a+dptr", "@a+pc"])], 1)
        if pick < 0.84:
            return self.ins("movx", rng.choice([["a", "@dptr"], ["@dptr", "a"], ["a", self.ri()], [self.ri(), "a"]]), 1)
        if pick < 0.85:
            return self.ins("nop", [], 1)
        if pick < 0.87 and self.subs:
            return self.ins("push", [Operand(self.direct())], 2) if rng.random() < 0.5 else \
                self.ins("pop", [Operand(self.direct())], 2)
        if pick < 0.91:
            # a call, backward to a known subroutine or forward to a later one
            if self.subs and rng.random() < 0.6:
                target = rng.choice(self.subs[-200:])
            else:
                target = "sub_%d" % (len(self.subs) + rng.randrange(1, 40))
                self.pending_forward.add(target)
            return self.ins("lcall" if rng.random() < 0.8 else "ljmp", [Operand(Sym(target))], 3)
        if pick < 0.93:
            ins = self.ins(rng.choice(["acall", "ajmp"]), [Operand(Sym("?"))], 2)
            ins.branch = ("page", None)
            return ins
        if pick < 0.94:
            return self.ins("jmp", ["@a+dptr"], 1)
        # forward conditional skip to a label within the block
        kind = rng.randrange(7)
        label = self.name("skip")
        if kind == 0:
            ins = self.ins(rng.choice(["jz", "jnz", "jc", "jnc", "sjmp"]), [Operand(Sym(label))], 2)
        elif kind == 1:
            ins = self.ins(rng.choice(["jb", "jnb", "jbc"]), [Operand(self.bit()), Operand(Sym(label))], 3)
        elif kind == 2:
            ins = self.ins("cjne", ["a", Operand("#", self.byte_expr()), Operand(Sym(label))], 3)
            ins.byte_exprs = ins.operands[1].exprs()
        elif kind == 3:
            ins = self.ins("cjne", ["a", Operand(self.direct()), Operand(Sym(label))], 3)
        elif kind == 4:
            ins = self.ins("cjne", [self.reg(), Operand("#", self.byte_expr()), Operand(Sym(label))], 3)
            ins.byte_exprs = ins.operands[1].exprs()
        elif kind == 5:
            ins = self.ins("cjne", [self.ri(), Operand("#", self.byte_expr()), Operand(Sym(label))], 3)
            ins.byte_exprs = ins.operands[1].exprs()
        else:
            ins = self.ins("djnz", [Operand(self.direct()), Operand(Sym(label))], 3)
        ins.branch = ("rel", label)
        self.open_skips.append([label, self.rng.randint(0, 5)])
        return ins

    def attach_label(self, ins, label):
        """Gives `ins` the label; a second label stands on a line of its own before it."""
        if ins.label is None:
            ins.label = (label, self.rng.randrange(3))
        else:
            self.items.insert(self.items.index(ins), Line("label", name=label))

    def subroutine(self):
        name = "sub_%d" % (len(self.subs) + 1)
        self.subs.append(name)
        self.pending_forward.discard(name)
        self.add(Line("comment", "-" * 60))
        self.add(Line("comment", "%s: %s" % (name, self.comment())))
        self.add(Line("comment", "-" * 60))
        entry = self.ins("push", [Operand(Sym("acc"))], 2)
        entry.label = (name, self.rng.randrange(3))
        self.open_skips = []     # [label, instructions still to pass]
        loop = None
        size = entry.size
        for _ in range(self.rng.randint(8, 26)):
            if loop is None and self.rng.random() < 0.15:
                loop = self.name("loop")
                size += self.ins("mov", [self.reg(), Operand("#", self.num(self.rng.randrange(2, 40)))], 2).size
                due = [loop]
            else:
                due = []
            due += [skip[0] for skip in self.open_skips if skip[1] <= 0]
            self.open_skips = [skip for skip in self.open_skips if skip[1] > 0]
            for skip in self.open_skips:
                skip[1] -= 1
            ins = self.body_instruction()
            for label in due:
                self.attach_label(ins, label)
            if self.rng.random() < 0.15:
                ins.comment = self.comment()
            size += ins.size
            if self.rng.random() < 0.05:
                self.add(Line("blank"))
            if self.rng.random() < 0.04:
                self.add(Line("comment", "    " + self.comment()))
            if size > 90:
                break
        if loop:
            ins = self.ins("djnz", [self.reg(), Operand(Sym(loop))], 2)
            ins.branch = ("rel", loop)
        # skips still open land on the closing pop
        closing = self.ins("pop", [Operand(Sym("acc"))], 2)
        for label, _ in self.open_skips:
            self.attach_label(closing, label)
        self.open_skips = []
        self.ins("ret", [], 1)
        self.add(Line("blank"))

    # -- data ------------------------------------------------------------
    def data_block(self):
        kind = self.rng.random()
        if kind < 0.4:
            label = self.name("tbl")
            end = label + "_end"
            length = self.rng.randint(8, 48)
            size_name = "len_" + label
            self.equs[size_name] = Op("-", Sym(end), Sym(label))
            self.size_equs.append(size_name)
            self.add(Line("equ", name=size_name, expr=self.equs[size_name]))
            self.add(Line("comment", "lookup table: %s" % self.comment()))
            first = True
            remaining = length
            while remaining:
                k = min(remaining, self.rng.randint(4, 16))
                d = self.add(Data("db", [self.byte_expr() if self.rng.random() < 0.3 else self.num(self.rng.randrange(256))
                                         for _ in range(k)], k))
                if first:
                    d.label = (label, self.rng.randrange(3))
                    first = False
                remaining -= k
            self.add(Line("label", name=end))
            self.tables.append((label, end, length))
        elif kind < 0.7:
            label = self.name("msg")
            words = " ".join(self.rng.choice(TEXT_WORDS) for _ in range(self.rng.randint(1, 6)))
            items = ['"%s"' % words, Num(0)]
            if self.rng.random() < 0.3:
                items = [Num(13), Num(10)] + items
            size = len(words) + len(items) - 1
            d = self.add(Data("db", items, size))
            d.label = (label, 0)
            d.comment = "message text"
        elif kind < 0.85 and self.subs:
            label = self.name("jumps")
            self.add(Line("comment", "jump table for the dispatcher"))
            k = self.rng.randint(2, 8)
            targets = []
            for _ in range(k):
                if self.rng.random() < 0.7:
                    targets.append(Sym(self.rng.choice(self.subs)))
                else:
                    t = "sub_%d" % (len(self.subs) + self.rng.randrange(1, 30))
                    self.pending_forward.add(t)
                    targets.append(Sym(t))
            d = self.add(Data("dw", targets, 2 * k))
            d.label = (label, self.rng.randrange(3))
        else:
            label = self.name("words")
            k = self.rng.randint(2, 10)
            items = []
            for _ in range(k):
                if self.word_equs and self.rng.random() < 0.4:
                    items.append(EquRef(self.rng.choice(self.word_equs), self.equs))
                else:
                    items.append(self.num(self.rng.randrange(65536), "hex"))
            d = self.add(Data("dw", items, 2 * k))
            d.label = (label, self.rng.randrange(3))
        self.add(Line("blank"))

    # -- whole program ---------------------------------------------------
    def build(self):
        code_target = int(0xF900 * self.scale)
        line_target = int(60000 * self.scale)
        self.pending_forward = set()
        self.add(Line("comment", "Generated benchmark program: a large firmware image"))
        self.add(Line("blank"))
        self.add(Line("org", expr=Num(0)))
        self.ins("ljmp", [Operand(Sym("main"))], 3, "reset")
        for vector in (0x03, 0x0B, 0x13, 0x1B, 0x23):
            self.add(Line("org", expr=Num(vector, "hex")))
            self.ins("reti", [], 1)
        self.add(Line("org", expr=Num(0x30, "hex")))
        main = self.ins("mov", [Operand(Sym("sp")), Operand("#", Num(0x5F, "hex"))], 3)
        main.label = ("main", 0)
        self.equ_block(12)
        while self.address < code_target:
            r = self.rng.random()
            if r < 0.03:
                self.equ_block(self.rng.randint(3, 12))
            elif r < 0.12:
                self.data_block()
            else:
                self.subroutine()
        # forward calls whose subroutine was never written get one now
        for target in sorted(self.pending_forward, key=lambda t: int(t.split("_")[1])):
            self.add(Line("comment", "late entry"))
            self.add(Line("label", name=target))
            self.ins("ret", [], 1)
        self.pending_forward.clear()
        self.layout()
        self.resolve_page_branches()
        self.pad_lines(line_target)
        self.layout()

    def layout(self):
        address = 0
        for item in self.items:
            if isinstance(item, Line) and item.kind == "org":
                address = item.expr.value
            item.address = address
            address += item.size
        return address

    def label_addresses(self):
        env = dict(SFR_ADDRESS)
        env.update(SFR_BITS)
        for item in self.items:
            if isinstance(item, Line) and item.kind == "label":
                env[item.name] = item.address
            elif getattr(item, "label", None):
                env[item.label[0]] = item.address
        return env

    def resolve_page_branches(self):
        env = self.label_addresses()
        pages = {}
        for sub in self.subs:
            pages.setdefault(env[sub] >> 11, []).append(sub)
        for item in self.items:
            if isinstance(item, Ins) and item.branch and item.branch[0] == "page":
                page = (item.address + 2) >> 11
                choices = pages.get(page)
                if not choices:
                    raise SystemExit("no subroutine in page %d for %s at %04X" % (page, item.mnemonic, item.address))
                item.operands = [Operand(Sym(self.rng.choice(choices)))]

    def pad_lines(self, line_target):
        """Spreads comment and blank lines until the source has line_target lines."""
        own_label_lines = sum(1 for item in self.items if getattr(item, "label", None) and item.label[1] == 2)
        missing = line_target - len(self.items) - own_label_lines
        if missing <= 0:
            return
        out = []
        rate = missing / len(self.items)
        budget = missing
        for item in self.items:
            out.append(item)
            while budget > 0 and self.rng.random() < rate / (1 + rate):
                out.append(Line("blank") if self.rng.random() < 0.4 else Line("comment", "  " + self.comment()))
                budget -= 1
        for _ in range(budget):
            out.append(Line("comment", self.comment()))
        self.items = out

    def check(self):
        env = self.label_addresses()
        end = 0
        for item in self.items:
            end = max(end, item.address + item.size)
            if isinstance(item, Ins):
                if item.branch and item.branch[0] == "rel":
                    distance = env[item.branch[1]] - (item.address + item.size)
                    if not -128 <= distance <= 127:
                        raise SystemExit("branch out of reach at %04X" % item.address)
                if item.branch and item.branch[0] == "page":
                    if env[item.operands[0].pieces[0].name] >> 11 != (item.address + 2) >> 11:
                        raise SystemExit("page branch out of its page at %04X" % item.address)
                for e in item.byte_exprs:
                    if not 0 <= e.value_of(env) <= 255:
                        raise SystemExit("byte value out of range at %04X: %s" % (item.address, e.korvax()))
                for o in item.operands:
                    for e in o.exprs():
                        if not 0 <= e.value_of(env) <= 0xFFFF:
                            raise SystemExit("value out of range at %04X" % item.address)
            elif isinstance(item, Data):
                for e in item.items:
                    if not isinstance(e, str):
                        limit = 255 if item.word == "db" else 0xFFFF
                        if not 0 <= e.value_of(env) <= limit:
                            raise SystemExit("data value out of range at %04X" % item.address)
        if end > 0xFFFF:
            raise SystemExit("code runs past 64 KiB")
        return end

    # -- rendering -------------------------------------------------------
    def render(self, dialect):
        lines = []
        for item in self.items:
            if isinstance(item, Line):
                if item.kind == "blank":
                    lines.append("")
                elif item.kind == "comment":
                    lines.append("; " + item.text)
                elif item.kind == "label":
                    lines.append(item.name + ":")
                elif item.kind == "org":
                    lines.append("        %s     %s" % ("org" if dialect == "korvax" else ".org", item.expr.korvax()))
                elif item.kind == "equ":
                    if dialect == "korvax":
                        lines.append("%-15s equ     %s" % (item.name, item.expr.korvax()))
                    else:
                        lines.append("; %s is written in place" % item.name)
                continue
            head = "        "
            if item.label:
                name, style = item.label
                if dialect == "as31" or style == 0:
                    head = name + ":"
                elif style == 1:
                    head = name
                else:
                    lines.append(name + ":")
                    head = ""
                head = head.ljust(8) if len(head) < 8 else head + " "
            if isinstance(item, Ins):
                text = item.mnemonic
                if item.operands:
                    text = text.ljust(8) + ",".join(o.render(dialect) for o in item.operands)
            else:
                word = item.word if dialect == "korvax" else "." + item.word
                text = word.ljust(8) + ",".join(e if isinstance(e, str) else getattr(e, dialect)() for e in item.items)
            line = head + text
            if item.comment:
                line = line.ljust(40) + "; " + item.comment
            lines.append(line)
        return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=8051)
    parser.add_argument("korvax_out")
    parser.add_argument("as31_out")
    args = parser.parse_args()
    gen = Generator(args.seed, args.scale)
    gen.build()
    end = gen.check()
    korvax_text = gen.render("korvax")
    with open(args.korvax_out, "w") as f:
        f.write(korvax_text)
    with open(args.as31_out, "w") as f:
        f.write(gen.render("as31"))
    code = sum(item.size for item in gen.items)
    print("%s: %d lines, %d bytes of code and data, last address %04X" %
          (args.korvax_out, korvax_text.count("\n"), code, end - 1), file=sys.stderr)


if __name__ == "__main__":
    main()
