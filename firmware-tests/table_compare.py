"""What the firmware tests compare: the platform's four tables, byte for byte."""

PLATFORM_TABLES = ("LPIT", "BCFG", "CSRT", "PRAM")


def difference(ours, theirs):
    """The first differing bytes of two byte strings, for a failure message."""
    differing = [offset for offset in range(min(len(ours), len(theirs))) if ours[offset] != theirs[offset]]
    shown = ", ".join(f"[{offset}] {ours[offset]:#04x}/{theirs[offset]:#04x}" for offset in differing[:6])
    more = f" and {len(differing) - 6} more" if len(differing) > 6 else ""
    lengths = f"lengths {len(ours)}/{len(theirs)}; " if len(ours) != len(theirs) else ""
    return f"{lengths}bytes {shown}{more}" if differing else f"{lengths}bytes equal up to the shorter"
