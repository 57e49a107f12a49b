"""Reads TOML cases and writes what Python's tomllib makes of each.

Input: a JSON list of hex-encoded byte strings. Output: a JSON list with, per
case, "utf8" (not UTF-8), "invalid" (not TOML 1.0) or the value tree tagged
with TOML types. Integers outside 64 bits count as invalid, as TOML 1.0 says.
"""
import json
import math
import sys
import tomllib
from datetime import date, datetime, time

INT64 = (-(2**63), 2**63 - 1)


class OutOfRange(Exception):
    pass


def fmt_float(x):
    if math.isnan(x):
        return "nan"
    return "%.17g" % x


def tag(v):
    if isinstance(v, dict):
        return {k: tag(x) for k, x in v.items()}
    if isinstance(v, list):
        return {"array": [tag(x) for x in v]}
    if isinstance(v, bool):
        return {"type": "bool", "value": "true" if v else "false"}
    if isinstance(v, int):
        if not INT64[0] <= v <= INT64[1]:
            raise OutOfRange()
        return {"type": "integer", "value": str(v)}
    if isinstance(v, float):
        return {"type": "float", "value": fmt_float(v)}
    if isinstance(v, str):
        return {"type": "string", "value": v}
    if isinstance(v, datetime):
        kind = "datetime" if v.tzinfo is not None else "datetime-local"
        return {"type": kind, "value": v.isoformat()}
    if isinstance(v, date):
        return {"type": "date-local", "value": v.isoformat()}
    if isinstance(v, time):
        return {"type": "time-local", "value": v.isoformat()}
    raise TypeError(type(v))


def judge(raw):
    try:
        # A leading byte order mark marks the encoding, as our reader (and
        # Codex) take it; tomllib's loads() is given the text after it.
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        return "utf8"
    try:
        return tag(tomllib.loads(text))
    except (tomllib.TOMLDecodeError, OutOfRange, RecursionError):
        return "invalid"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    out = [judge(bytes.fromhex(c)) for c in cases]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
