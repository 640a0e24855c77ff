#!/usr/bin/env python3
"""The floor a table fill is measured against: writes the same form pair under
every name of a list into a folder, each file as a careful program writes it
(to a temporary beside it, flushed to the disk, then renamed into place), and
flushes the folder once at the end. It reads no table and fills nothing: what
it costs is the writing alone.

Usage: write_pairs.py TEXT ATTRIBUTES FOLDER NAMES
  TEXT, ATTRIBUTES  the two files of the form to write (read once)
  FOLDER            where the pairs go (must exist)
  NAMES             a file of text file names, one a line; each name's attribute
                    file is the name with its extension replaced by .kmt
"""
import os
import sys


def write_file(folder_fd, name, data):
    temp = "." + name + ".tmp"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666, dir_fd=folder_fd)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
    finally:
        os.close(fd)
    os.rename(temp, name, src_dir_fd=folder_fd, dst_dir_fd=folder_fd)


def main():
    text_path, attributes_path, folder, names_path = sys.argv[1:5]
    with open(text_path, "rb") as f:
        text = f.read()
    with open(attributes_path, "rb") as f:
        attributes = f.read()
    with open(names_path, encoding="utf-8") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    folder_fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            stem = name.rsplit(".", 1)[0] if "." in name[1:] else name
            write_file(folder_fd, name, text)
            write_file(folder_fd, stem + ".kmt", attributes)
        os.fsync(folder_fd)
    finally:
        os.close(folder_fd)


if __name__ == "__main__":
    main()
