#!/usr/bin/python3
"""Checks that a Debian package carries no time but the one it is dated with, and no owner but root.

Every member of the ar archive and of its control and data archives is dated EPOCH and owned by
root (uid 0, group 0, names root/root where the format has names); every gzip stream, those of
the archives and every .gz file the package installs, has no time and no file name in its header,
as gzip -n writes them. Prints each time stamp or owner that is not so.

Usage: check_deb_dates.py DEB EPOCH
"""

import io
import sys
import tarfile

GZIP_MAGIC = b"\x1f\x8b"
GZIP_FNAME = 0x08


def gzip_header(name, data, faults):
    """Faults of one gzip stream's header: a time stamp, a file name."""
    if data[:2] != GZIP_MAGIC:
        faults.append(f"{name}: not gzip data")
        return
    mtime = int.from_bytes(data[4:8], "little")
    if mtime != 0:
        faults.append(f"{name}: gzip header dated {mtime}")
    if data[3] & GZIP_FNAME:
        faults.append(f"{name}: gzip header holds a file name")


def ar_members(data):
    """(name, mtime, uid, gid, body) for each member of an ar archive."""
    if data[:8] != b"!<arch>\n":
        raise ValueError("not an ar archive")
    offset = 8
    while offset < len(data):
        header = data[offset : offset + 60]
        name = header[:16].decode().strip().rstrip("/")
        mtime, uid, gid = (
            int(header[a:b].strip() or b"0") for a, b in ((16, 28), (28, 34), (34, 40))
        )
        size = int(header[48:58].strip())
        yield name, mtime, uid, gid, data[offset + 60 : offset + 60 + size]
        offset += 60 + size + (size & 1)


def check_tar(name, body, epoch, faults):
    with tarfile.open(fileobj=io.BytesIO(body), mode="r:*") as archive:
        for member in archive:
            where = f"{name}: {member.name}"
            times = {"mtime": int(member.mtime)}
            times.update({k: float(v) for k, v in member.pax_headers.items() if k.endswith("time")})
            for field, value in times.items():
                if int(value) != epoch:
                    faults.append(f"{where}: {field} {int(value)}")
            owner = (member.uid, member.gid, member.uname, member.gname)
            if owner != (0, 0, "root", "root"):
                faults.append(
                    f"{where}: owned by {member.uname}({member.uid}):{member.gname}({member.gid})"
                )
            if member.isfile() and member.name.endswith(".gz"):
                gzip_header(where, archive.extractfile(member).read(10), faults)


def main():
    deb, epoch = sys.argv[1], int(sys.argv[2])
    with open(deb, "rb") as stream:
        data = stream.read()
    faults = []
    for name, mtime, uid, gid, body in ar_members(data):
        if mtime != epoch:
            faults.append(f"{name}: ar member dated {mtime}")
        if (uid, gid) != (0, 0):
            faults.append(f"{name}: ar member owned by {uid}:{gid}")
        if name.endswith(".gz"):
            gzip_header(name, body, faults)
        if name.startswith(("control.tar", "data.tar")):
            check_tar(name, body, epoch, faults)
    for fault in faults:
        print(f"{deb}: {fault} (the package is dated {epoch})", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
