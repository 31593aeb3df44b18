# Reads JSON texts, one per line, with Python's own json module (a parser
# independent of the server's) and prints each in its compact, key-sorted
# form on a line of its own; a text Python cannot read prints "error".
import json
import sys

with open(sys.argv[1], encoding="utf-8") as texts:
    for line in texts:
        line = line.rstrip("\n")
        try:
            value = json.loads(line)
        except ValueError:
            print("error")
            continue
        print(json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False))
