#!/usr/bin/env python3
"""Writes the bundled sample form anketa.txt / anketa.kmt (a course participant's
questionnaire) in kelmet's two file formats: the text in code page 866 with CR LF
between lines, and the run-length attribute file.

Each line is a list of runs (text, kind): "H" a label (header cells), "F" a field
(column cells). A run followed on its line by a run of the other kind gets the
bounded bit, so bounded fields keep their width; a line's last run is unbounded.
`end` is the line's end-of-line attribute: 0 leaves the cursor an open field after
the last run, 2 closes the line with a label.
"""
import os

HEADER, BOUNDED = 2, 1

LINES = [
    ([(" " * 37 + "АНКЕТА", "H")], 2),
    ([(" " * 20 + "слушателя курсов повышения квалификации", "H")], 2),
    ([], 2),
    ([("Фамилия: ", "H"), (" " * 28, "F"), ("  Имя: ", "H"), (" " * 20, "F")], 0),
    ([("Отчество: ", "H"), (" " * 28, "F")], 0),
    ([("Дата рождения: ", "H"), ("  ", "F"), (".", "H"), ("  ", "F"), (".", "H"),
      ("    ", "F"), (" г.", "H")], 2),
    ([("Пол (м/ж): ", "H"), (" ", "F"), ("   Гражданство: ", "H"), (" " * 20, "F")], 0),
    ([], 2),
    ([("Место работы: ", "H")], 0),
    ([("Должность: ", "H")], 0),
    ([("Стаж работы: ", "H"), ("  ", "F"), (" лет", "H")], 2),
    ([], 2),
    ([("Адрес: ", "H")], 0),
    ([("Телефон: ", "H"), (" " * 16, "F"), ("   Эл. почта: ", "H"), (" " * 24, "F")], 0),
    ([], 2),
    ([("Дата заполнения: ", "H"), ("  ", "F"), (".", "H"), ("  ", "F"), (".", "H"),
      ("    ", "F"), ("        Подпись: ", "H")], 0),
]


def run_bytes(count, attribute):
    out = bytearray()
    while count > 63:
        out.append(63 * 4 + attribute)
        count -= 63
    if count > 0:
        out.append(count * 4 + attribute)
    return out


def encode():
    text_lines, attributes = [], bytearray()
    for runs, end in LINES:
        text_lines.append("".join(t for t, _ in runs).encode("cp866"))
        for i, (t, kind) in enumerate(runs):
            attribute = HEADER if kind == "H" else 0
            following = runs[i + 1][1] if i + 1 < len(runs) else None
            # A run is bounded when a run of the other kind follows it; the line's
            # last run counts the end position as that run when its kind differs.
            if following is not None and following != kind:
                attribute |= BOUNDED
            if following is None and (end & HEADER) != attribute & HEADER:
                attribute |= BOUNDED
            attributes += run_bytes(len(t), attribute)
        attributes.append(end)
    return b"\r\n".join(text_lines), bytes(attributes)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    text, attributes = encode()
    with open(os.path.join(here, "anketa.txt"), "wb") as f:
        f.write(text)
    with open(os.path.join(here, "anketa.kmt"), "wb") as f:
        f.write(attributes)
