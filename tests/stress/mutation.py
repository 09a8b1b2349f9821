"""Damage for values and for bytes.

Any of these texts may end up as a path, so none is absolute, none names a device or another machine, and none climbs
more than three folders. A text is replaced or added to, never cut: half of a path is a folder further up.
"""
import json
import struct

INTEGERS = [0, 1, 2, 3, 4, 5, 7, 8, 15, 24, 100, 255, 256, -1, -2, -100, 32767, -32768, 65535, 65536, 10**6, 2**30,
            2**31 - 1, 2**31 - 2, -2**31, -2**31 + 1, 2**31, 2**32 - 1, 2**32, 2**63 - 1, -2**63, 2**64 - 1, 10**30]
NUMBERS = INTEGERS + [0.5, -0.5, 1e-9, 1e-320, 89.999, 1e10, 3.5e38, 1e308, -1e308]
TEXTS = ["", " ", "0", "-1", "0,0,1", "0,-1,2147483647", "1-0", "0-2147483647", ",,", "99999999999999999999",
         "0x80000000", "nan", "-inf", "1e999", "true", "null", "{}", "[]", '{"', "[" * 5000,
         "%s%n%s%n", "a\0b", "a\r\nb: c", '"\'|*?<>',
         "é\u202e\U0001F600", "\udc00", "A" * 259, "é" * 300, "9" * 70000, "====", "QUJD", "NUL", "a.png:stream",
         "../../../escaped", "..\\..\\..\\escaped.png"]
SHAPES = [None, True, False, [], {}, [[]], [None], [0, 0], [-1], {"": None}, [0] * 300]


class Text:
    """A value that travels as the text of its JSON."""

    def __init__(self, value):
        self.value = value


def plain(value):
    if isinstance(value, Text):
        return json.dumps(plain(value.value))
    if isinstance(value, dict):
        return {key: plain(member) for key, member in value.items()}
    return [plain(item) for item in value] if isinstance(value, list) else value


def wild_value(random):
    return random.choice(random.choice([NUMBERS, TEXTS, TEXTS, SHAPES]))


def mutate_value(random, value):
    """A copy with one thing wrong: mostly a leaf, and mostly by a value of the leaf's own type."""
    if random.random() < 0.06:
        return wild_value(random)
    if isinstance(value, Text):
        return Text(mutate_value(random, value.value))
    if isinstance(value, (dict, list)):
        return mutate_members(random, value)
    if random.random() < 0.25:
        return wild_value(random)
    if isinstance(value, bool):
        return not value
    if isinstance(value, str):
        return random.choice([random.choice(TEXTS), str(random.choice(NUMBERS)), value + random.choice(TEXTS)])
    return random.choice(NUMBERS)


def mutate_members(random, container):
    if not container:
        return [wild_value(random)] if isinstance(container, list) else {"": wild_value(random)}
    changed = container.copy()
    key = random.choice(list(changed) if isinstance(changed, dict) else range(len(changed)))
    roll = random.random()
    if roll < 0.1:
        del changed[key]
    elif roll < 0.15 and isinstance(changed, list):
        del changed[key:]
    elif roll < 0.2 and isinstance(changed, list):
        changed.append(changed[key])
    else:
        changed[key] = mutate_value(random, changed[key])
    return changed


def repeatedly(mutate, random, subject):
    for _ in range(random.choice([1, 1, 1, 2, 2, 3, 5])):
        subject = mutate(random, subject)
    return subject


def choose_place(random, data):
    """Headers stand at either end. Between them, it passes over the runs of zeros that fill some records."""
    roll = random.random()
    if roll < 0.3:
        return random.randrange(min(len(data), 128))
    if roll < 0.45:
        return len(data) - 1 - random.randrange(min(len(data), 256))
    place = random.randrange(len(data))
    if any(data[place:place + 32]):
        return place
    place = len(data) - len(data[place:].lstrip(b"\0"))
    return min(max(place + random.randint(-64, 512), 0), len(data) - 1)


def mutate_bytes(random, data):
    if not data:
        return b"\xff"
    place = choose_place(random, data)
    roll = random.random()
    if roll < 0.05:
        return data[:place]
    if roll < 0.1:
        return data[:place] + data[place + random.randint(1, 16):]
    if roll < 0.15:
        return data[:place + random.randint(1, 64)] + data[place:]
    if roll < 0.4:
        patch = bytes([data[place] ^ 1 << random.randrange(8)])
    elif roll < 0.5:
        patch = random.randbytes(random.randint(1, 8))
    elif roll < 0.55:
        patch = struct.pack("<d", random.choice(NUMBERS + [float("nan"), float("inf")]))
    else:
        width = random.choice([1, 2, 4, 4, 4, 8])
        patch = (random.choice(INTEGERS) % 256**width).to_bytes(width, random.choice(["little", "little", "big"]))
    return data[:place] + patch + data[place + len(patch):]
