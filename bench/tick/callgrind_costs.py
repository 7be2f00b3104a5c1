#!/usr/bin/env python3
"""Reads a callgrind output file and prints, as `key value` lines:
  total            every instruction of the run
  module           instructions executed inside the given module (self cost of its functions)
  calls:<name>     calls of each named function (the demangled name starts with it, an
                   anonymous namespace aside)
  incl:<name>      instructions inside those calls, callees included
  allocs           calls of malloc/calloc/realloc/operator new made from inside the module
usage: callgrind_costs.py FILE MODULE [NAME...]"""
import re
import sys

ALLOCATORS = ("malloc", "calloc", "realloc", "operator new")


def Named(full, name):
    return full.startswith(name) or full.startswith("(anonymous namespace)::" + name)


def main():
    path, module = sys.argv[1], sys.argv[2]
    names = sys.argv[3:]
    table = {}

    def name_of(kind, text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        key = (kind, m.group(1))
        if m.group(2) is not None:
            table[key] = m.group(2)
        return table.get(key, "")

    total = 0
    in_module = 0
    calls = {n: 0 for n in names}
    incl = {n: 0 for n in names}
    allocs = 0
    ob = fn_ob = ""
    cfn = ""
    pending_call = None  # callee name when the next cost line is a call's cost
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                parts = line.split()
                ir = int(parts[1]) if len(parts) > 1 else 0
                if pending_call is not None:
                    for n in names:
                        if Named(pending_call, n):
                            incl[n] += ir
                    pending_call = None
                else:
                    total += ir
                    if module in fn_ob:
                        in_module += ir
                continue
            key, _, val = line.partition("=")
            if key == "ob":
                ob = name_of("ob", val)
            elif key == "fn":
                name_of("fn", val)
                fn_ob = ob
            elif key == "cob":
                name_of("ob", val)
            elif key == "cfn":
                cfn = name_of("fn", val)
            elif key == "calls":
                n_calls = int(val.split()[0])
                pending_call = cfn
                for n in names:
                    if Named(cfn, n):
                        calls[n] += n_calls
                if module in fn_ob and any(cfn == a or cfn.startswith(a + "(") or cfn.startswith(a + " ") for a in ALLOCATORS):
                    allocs += n_calls
            elif key in ("fl", "fi", "fe"):
                name_of("fl", val)
    print("total", total)
    print("module", in_module)
    print("allocs", allocs)
    for n in names:
        print("calls:" + n, calls[n])
        print("incl:" + n, incl[n])


main()
