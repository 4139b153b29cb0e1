#!/usr/bin/python3
"""scripts/deps against a small Debian archive of its own (a flat file: archive).

The archive serves stand-ins for Debian's unzip source package: an upstream
tarball whose Makefile links a one-function DLL the way win32/Makefile.gcc
links unzip32.dll, and per revision a Debian tarball whose one patch writes
"built from REVISION" into the library. So the built library tells which
revision was taken and that its patch series was applied.
"""
import concurrent.futures
import hashlib
import io
import os
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEPS = ROOT / "scripts" / "deps"

UPSTREAM = {
    "win32/Makefile.gcc": "DLLDEF = windll/windllgcc.def\n"
                          "unzip32.dll: wiz.c\n"
                          "\tdllwrap --driver-name $(CC) --def $(DLLDEF) -o $@ wiz.c\n",
    "windll/windllgcc.def": "LIBRARY UNZIP32\nEXPORTS\n  Wiz_SingleEntryUnzip\n",
    "extract.c": "",
    "wiz.c": "int Wiz_SingleEntryUnzip(void) { return 0; }\n",
}
PATCH = """--- a/wiz.c
+++ b/wiz.c
@@ -1 +1,2 @@
 int Wiz_SingleEntryUnzip(void) { return 0; }
+const char revision[] = "built from REVISION";
"""


def tarball(files, top="", compression="gz"):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode=f"w:{compression}") as tar:
        for name, text in files.items():
            data = text.encode()
            info = tarfile.TarInfo(top + name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def debian_tarball(revision, extra=""):
    return tarball({
        "debian/patches/series": "revision.patch\n",
        "debian/patches/revision.patch": PATCH.replace("REVISION", revision) + extra,
    }, compression="xz")


ORIG = tarball(UPSTREAM, top="unzip60/")


def package(revision, debian=None):
    """The files of one revision: name -> bytes."""
    return {
        f"unzip_{revision}.dsc": f"Source: unzip\nVersion: {revision}\n".encode(),
        "unzip_6.0.orig.tar.gz": ORIG,
        f"unzip_{revision}.debian.tar.xz": debian or debian_tarball(revision),
    }


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def sums(files):
    """The files' lines of a pin."""
    return "".join(f"{sha256(data)}  {name}\n" for name, data in files.items())


class Archive:
    """A flat archive in FOLDER. Its index lists the REVISIONS' files; its pool
    holds them, but where POOL_CHANGES says otherwise (name -> other bytes, or None:
    not there)."""

    def __init__(self, folder, revisions, pool_changes=None):
        self.folder = folder
        pool = folder / "pool"
        pool.mkdir(parents=True)
        stanzas = []
        for revision, files in revisions.items():
            lines = ["Package: unzip", "Binary: unzip", f"Version: {revision}", "Maintainer: Nobody <nobody@example.org>",
                     "Architecture: any", "Format: 3.0 (quilt)", "Directory: pool", "Files:"]
            lines += [f" {hashlib.md5(d).hexdigest()} {len(d)} {n}" for n, d in files.items()]
            lines.append("Checksums-Sha256:")
            lines += [f" {sha256(d)} {len(d)} {n}" for n, d in files.items()]
            stanzas.append("\n".join(lines) + "\n")
            for name, data in files.items():
                data = (pool_changes or {}).get(name, data)
                if data is not None:
                    (pool / name).write_bytes(data)
        (folder / "Sources").write_text("\n".join(stanzas))

    def sources_line(self):
        return f"deb-src [trusted=yes] file:{self.folder} ./\n"


PINNED = "6.0-28"
PINNED_DEBIAN = f"unzip_{PINNED}.debian.tar.xz"
CHANGED_DEBIAN = debian_tarball(PINNED, extra="\n")


# name, the archive's revisions, what its pool holds otherwise, the revision
# expected in the library (None: the build stops), texts the output holds.
CASES = [
    ("pinned revision served: it is built, not the newer one",
     {PINNED: package(PINNED), "6.0-29": package("6.0-29")}, {}, PINNED, []),
    ("the mirror lacks the pinned .dsc: its tarballs suffice",
     {PINNED: package(PINNED)}, {f"unzip_{PINNED}.dsc": None}, PINNED, []),
    ("pinned revision changed in the archive: the build stops",
     {PINNED: package(PINNED, debian=CHANGED_DEBIAN), "6.0-29": package("6.0-29")}, {}, None,
     [f"the sources of unzip={PINNED} differ from those pinned",
      f"{PINNED_DEBIAN}: expected {sha256(package(PINNED)[PINNED_DEBIAN])}, the archive lists {sha256(CHANGED_DEBIAN)}"]),
    ("the mirror serves another file than its index lists: the build stops",
     {PINNED: package(PINNED), "6.0-29": package("6.0-29")}, {PINNED_DEBIAN: CHANGED_DEBIAN}, None,
     [f"the archive serves files of unzip={PINNED} that differ from its own index"]),
    ("pinned revision gone: the newest is built, with its checksums and how to move the pin",
     {"6.0-29": package("6.0-29"), "6.0-28+deb12u9": package("6.0-28+deb12u9")}, {}, "6.0-29",
     [f"WARNING: the Debian archive no longer serves unzip={PINNED}",
      "the newest revision it serves, unzip=6.0-29",
      *(f"WARNING:   {line}" for line in sums(package("6.0-29")).splitlines()),
      "To move the pin"]),
    ("pinned revision listed but its tarball gone: the newest is built",
     {PINNED: package(PINNED), "6.0-29": package("6.0-29")}, {PINNED_DEBIAN: None}, "6.0-29",
     [f"WARNING: the Debian archive lists unzip={PINNED}, but its files could not be fetched"]),
]


class DepsTest(unittest.TestCase):
    def folder(self):
        """A fresh folder with the pin of PINNED."""
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quorix-deps-test-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(folder)])
        (folder / "pin").write_text("# pinned\n" + sums(package(PINNED)))
        return folder

    @staticmethod
    def deps(folder, sources_line):
        (folder / "sources.list").write_text(sources_line)
        env = dict(os.environ, QUORIX_DEPS_CACHE=str(folder / "cache"), QUORIX_DEPS_PIN=str(folder / "pin"),
                   QUORIX_DEPS_SOURCES=str(folder / "sources.list"))
        return subprocess.run([str(DEPS), "--out", str(folder / "out"), "i686"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)

    @staticmethod
    def built_revision(folder):
        dll = folder / "out" / "unzip32.dll"
        if not dll.exists():
            return None
        data = dll.read_bytes()
        start = data.find(b"built from ")
        return data[start + 11:data.index(b"\0", start)].decode() if start >= 0 else "(no patch applied)"

    def test_revision_taken(self):
        folders = [self.folder() for _ in CASES]
        archives = [Archive(folder / "archive", revisions, pool_changes)
                    for folder, (_name, revisions, pool_changes, _expected, _texts) in zip(folders, CASES)]
        # Side by side: each case is a few short processes, slow ones on a loaded machine.
        with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
            runs = list(pool.map(lambda fa: self.deps(fa[0], fa[1].sources_line()), zip(folders, archives)))
        for folder, run, (name, _revisions, _pool_changes, expected, texts) in zip(folders, runs, CASES):
            with self.subTest(name):
                self.assertEqual(run.returncode == 0, expected is not None, run.stdout)
                self.assertEqual(self.built_revision(folder), expected, run.stdout)
                for text in texts:
                    self.assertIn(text, run.stdout)
                if expected == PINNED:
                    self.assertNotIn("WARNING", run.stdout)

    def test_cached_pinned_build_needs_no_archive(self):
        folder = self.folder()
        archive = Archive(folder / "archive", {PINNED: package(PINNED)})
        first = self.deps(folder, archive.sources_line())
        self.assertEqual(first.returncode, 0, first.stdout)
        # apt's lists were only needed for the download.
        kept = [p.name for p in (folder / "cache").rglob("*") if "Sources" in p.name or p.name == "lists"]
        self.assertEqual(kept, [])
        (folder / "out" / "unzip32.dll").unlink()
        again = self.deps(folder, f"deb-src [trusted=yes] file:{folder / 'nowhere'} ./\n")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertNotIn("fetching", again.stdout)
        self.assertNotIn("building", again.stdout)
        self.assertEqual(self.built_revision(folder), PINNED)

    def test_tampered_cache_is_not_built(self):
        # The pinned sources in the cache, checked once, but one of them has
        # changed since (a tampered or damaged cache): it must not be built.
        tampered = dict(package(PINNED), **{PINNED_DEBIAN: debian_tarball("TAMPERED")})
        folders = [self.folder(), self.folder()]
        for folder in folders:
            kept = folder / "cache" / f"unzip-{PINNED}"
            kept.mkdir(parents=True)
            for name, data in tampered.items():
                (kept / name).write_bytes(data)
            (kept / ".checked").touch()
        served = Archive(folders[1] / "archive", {PINNED: package(PINNED)})
        sources = [f"deb-src [trusted=yes] file:{folders[0] / 'nowhere'} ./\n", served.sources_line()]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            offline, online = pool.map(self.deps, folders, sources)
        with self.subTest("no archive: the build stops"):
            self.assertNotEqual(offline.returncode, 0, offline.stdout)
            self.assertIsNone(self.built_revision(folders[0]), offline.stdout)
        with self.subTest("the archive serves the pinned files: they replace the cached ones"):
            self.assertEqual(online.returncode, 0, online.stdout)
            self.assertEqual(self.built_revision(folders[1]), PINNED, online.stdout)


if __name__ == "__main__":
    sys.exit(unittest.main())
