#!/usr/bin/env python3
"""Writes the seeds of the dos fuzz target (fuzz/corpus/dos/seq-*): call sequences as the
programs make them (a form saved through a temporary file, the browser walking folders, streams
written and read back) and creations aimed at every hostile entry of the target's drive.

Run from anywhere: python3 fuzz/dos_seeds.py. The encoding follows dos_fuzz.cpp: one op byte
(call in the low four bits, slot in bits 4-5, bit 6 for a search's attributes), then the call's
bytes; a name byte below F0h picks a name of the target's table, EFh the last temporary file,
F0h + n a raw name of n bytes."""
import pathlib

NAMES = ["ABS.TXT", "REL.TXT", "SUB\\UP.TXT", "OUTDIR\\INNER.TXT", "OUTDIR\\NEW.TXT",
         "UPDIR\\SECRET.TXT", "HARD.TXT", "FIFO", "ZERO", "LOOP", "IN.TXT", "INDIR\\A.TXT",
         "SUB\\A.TXT", "SUB", "NEW.TXT", "..\\OUT\\SECRET.TXT", "\\..\\SECRET.TXT",
         "LONGFI~1.TXT", "SUB\\BN-APP.TXT", "NUL", "CON", "Z:X", "C:\\SUB\\NEW2.TXT", "..", ".",
         "INDIR", "UPDIR", "OUTDIR", "sub\\..\\..\\out\\secret.txt", "NEW.$$$"]
MASKS = ["*.*", "SUB\\*.*", "INDIR\\*.*", "OUTDIR\\*.*", "*.TXT", "????????.???", "UPDIR\\*", "*"]
FOLDERS = ["", "SUB\\", "OUTDIR\\", "UPDIR\\", "INDIR\\", "C:\\SUB\\", "NOPE\\", "SUB"]
MODES = ["r", "w", "a", "r+", "w+", "a+", "rb", "wb"]
TEMP = "temp"


def name(n):
    if n == TEMP:
        return bytes([0xEF])
    if n in NAMES:
        return bytes([NAMES.index(n)])
    raw = n.encode()
    assert len(raw) < 16
    return bytes([0xF0 + len(raw)]) + raw


def op(code, slot=0, flag=0):
    return bytes([code | slot << 4 | flag << 6])


def open_(n, mode, slot=0): return op(0, slot) + name(n) + bytes([mode])
def creat(n, slot=0): return op(1, slot) + name(n)
def fopen(n, mode, slot=0): return op(2, slot) + name(n) + bytes([MODES.index(mode)])
def write(n, slot=0): return op(3, slot) + bytes([n])
def read(n, slot=0): return op(4, slot) + bytes([n])
def lseek(off, whence, slot=0): return op(5, slot) + bytes([off + 128, whence])
def unlink(n): return op(6) + name(n)
def rename(a, b): return op(7) + name(a) + name(b)
def find(mask, dirs=True): return op(8, 0, 1 if dirs else 0) + bytes([MASKS.index(mask)])
def chdir(n): return op(9) + name(n)
def getcwd(): return op(10)
def puts(slot=0): return op(11, slot)
def gets(slot=0): return op(12, slot)
def creatnew(n, slot=0): return op(13, slot) + name(n)
def creattemp(folder, commit=True, slot=0):
    return op(14, slot) + bytes([FOLDERS.index(folder), 1 if commit else 0])
def fclose(slot=0): return op(15, slot)


SEEDS = {
    # A questionnaire's form: the name tried at the prompt, written under a temporary name, synced,
    # renamed over the typed name, then later pages.
    "form-save": [find("????????.???", False), creatnew("FORM.APP"), unlink("FORM.APP"),
                  creattemp("", True, 1), write(6, 1), write(6, 1), lseek(0, 1, 1),
                  rename(TEMP, "FORM.APP"), write(6, 1), find("*.*")],
    # A form saved twice over an earlier one and a FIFO of the form's name in a subfolder.
    "form-resave": [creat("NEW.TXT"), write(6), creattemp("", True, 1), write(6, 1),
                    rename(TEMP, "NEW.TXT"), creattemp("SUB\\", True, 2), write(6, 2),
                    rename(TEMP, "SUB\\BN-APP.TXT"), unlink(TEMP), creattemp("C:\\SUB\\"),
                    rename(TEMP, "SUB\\A.TXT"), find("SUB\\*.*")],
    # The browser: folders first, then the files of a mask, into a folder and out again, a file
    # opened and read.
    "browse": [find("*.*"), find("*.TXT", False), chdir("SUB"), getcwd(), find("*.*"),
               open_("A.TXT", 0), read(63), lseek(-2, 2), read(8), chdir(".."), chdir("INDIR"),
               find("*.*"), chdir(".."), chdir("UPDIR"), chdir("OUTDIR"), getcwd(),
               find("UPDIR\\*"), find("OUTDIR\\*.*")],
    # Streams in every mode on one file, read back, renamed to a long name's alias.
    "streams": [fopen("NEW.TXT", "w+"), puts(), puts(), puts(), fclose(), fopen("NEW.TXT", "r"),
                gets(), gets(), fopen("NEW.TXT", "a", 1), puts(1), fclose(1),
                rename("NEW.TXT", "LONGFI~1.TXT"), fopen("LONGFI~1.TXT", "rb"), gets(),
                fopen("IN.TXT", "r+", 1), puts(1), gets(1), fclose(1)],
    # Creating at every hostile entry: links out, a hard link, a FIFO, a device, a loop, devices.
    "hostile-creates": [creatnew(n) for n in ["ABS.TXT", "REL.TXT", "HARD.TXT", "FIFO", "ZERO",
                                             "LOOP", "IN.TXT", "SUB", "NUL", "CON",
                                             "OUTDIR\\NEW.TXT", "UPDIR\\SECRET.TXT",
                                             "SUB\\BN-APP.TXT", "SUB\\UP.TXT"]]
                       + [creattemp(f) for f in FOLDERS]
                       + [creat("ABS.TXT"), creat("HARD.TXT"), fopen("REL.TXT", "w"),
                          fopen("SUB\\UP.TXT", "a"), unlink("HARD.TXT"), unlink("ABS.TXT"),
                          rename("IN.TXT", "ABS.TXT"), rename("NEW.$$$", "HARD.TXT")],
    # Handles: writes, seeks, a write of nothing (truncation), reads, a delete while open.
    "handles": [creat("NEW.TXT"), write(6), write(6), lseek(-4, 1), write(0), lseek(0, 0),
                read(64), open_("NEW.TXT", 2, 1), write(3, 1), read(10, 1), unlink("NEW.TXT"),
                write(6), open_("NEW.TXT", 0, 2), creat("C:\\SUB\\NEW2.TXT", 3), write(5, 3),
                open_("ZERO", 0), open_("FIFO", 1), open_("LOOP", 2)],
    # Names as typed: too long, two dots, wildcards, separators, a name with a path up.
    "raw-names": [creat("LONGNAMEHERE.TXT"[:15]), creat("A.B.C"), creat("*.TXT"),
                  creatnew("a+b.app"), creat(".APP"), chdir("SUB\\.."), creat("..\\X.TXT"),
                  creatnew("SUB\\X"), unlink("SUB\\X"), find("????????.???")],
}

out = pathlib.Path(__file__).resolve().parent / "corpus" / "dos"
for label, ops in SEEDS.items():
    (out / f"seq-{label}").write_bytes(b"".join(ops))
