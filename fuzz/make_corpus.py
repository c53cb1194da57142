#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small boards in the layouts the program reads: 124-byte
caller log records, BBS.DAT, the 21-line history file and transfer log
lines that match the callers. Targets that take several files get them as
sections ended by SECTION_MARK; a file's section starts with one byte that
is not part of the file (an empty section means the file is missing).
Run it again after changing it; the files it writes are kept in the
repository.
"""
import os
import struct

SECTION_MARK = b"\n=====\n"
TODAY = b"12-22-2026"
HERE = os.path.dirname(os.path.abspath(__file__))


def record(node, handle, location, time_on, time_off, speed, new_user=2, downloaded=0,
           uploaded=0, posted=0, read=0, wanted_chat=0, chatted=0, lost_carrier=0,
           bytes_down=0, bytes_up=0, handle_length=None):
    r = bytearray(124)
    r[0] = node
    r[1] = len(handle) if handle_length is None else handle_length
    r[2:2 + min(30, len(handle))] = handle[:30]
    r[32] = len(location)
    r[33:33 + min(39, len(location))] = location[:39]
    r[72], r[81], r[90] = 5, 5, 5
    r[73:78] = time_on
    r[82:87] = time_off
    r[91:96] = speed
    r[97] = new_user
    r[99], r[100], r[101], r[102], r[103], r[104] = (downloaded, uploaded, posted, read,
                                                     wanted_chat, chatted)
    r[110] = lost_carrier
    r[116:120] = struct.pack("<I", bytes_down)
    r[120:124] = struct.pack("<I", bytes_up)
    return bytes(r)


CALLERS = [
    record(1, b"Dark Star", b"Berlin", b"21:20", b"21:52", b"14400", downloaded=1, uploaded=1,
           read=1, bytes_down=1589248, bytes_up=730),
    record(2, b"Jenny Byte", b"University Place, WA", b"21:50", b"22:31", b"57600",
           downloaded=1, wanted_chat=1, chatted=1, bytes_down=6815744),
    record(3, b"Newbie Nick", b"Tacoma", b"22:02", b"22:25", b"24000", new_user=1,
           downloaded=1, posted=1, bytes_down=354816),
    record(4, b"Lord Vader", b"Death Star", b"21:35", b"21:41", b"09600", read=1,
           lost_carrier=1),
    record(1, b"Moon Unit", b"Los Angeles", b"23:48", b"00:17", b"33600", downloaded=1,
           bytes_down=2883584),
    record(2, b"\x1b[2J\x1b[5mEVIL\x07", b"\x8e\x99\x9a Z\xfcrich\x1b]0;x", b"10:00",
           b"10:45", b"2400\x00", uploaded=1, bytes_up=512, handle_length=255),
]

LOGS = {
    1: [b"03-14-1996 21:47 dark star up DSTAR.ZIP conf:0 1422 cps",
        b"03-14-1996 23:59 moon unit down MOON.ARJ conf:2 3012 cps"],
    2: [b"03-14-1996 22:24 JENNY BYTE down BYTE.ZIP conf:0 5376 cps",
        b"03-14-1996 21:30 dark star down DS2.ZIP conf:0 950 cps"],
    3: [b"03-14-1996 22:14 newbie nick down NEW.TXT conf:1 1544 cps",
        b"03-14-1996 10:20 evil up X.ZIP conf:0 12345 cps"],
}


def log_file(node):
    return b"".join(line + b"\r\n" for line in LOGS[node])


def history(resume_lines, date, calls=12):
    lines = list(resume_lines) + [date, b" %d " % calls, b"2048", b"512", b" 4 ", b" 1 ",
                                  b"12-21-2026", b" 7 ", b"0000123", b"0000045", b" 2 ", b" 0 "]
    return b"".join(line + b"\r\n" for line in lines)


def bbs_dat(calls, downloads, uploads, bytes_down, bytes_up, size=40):
    data = bytearray(size)
    data[17:19] = struct.pack("<H", calls)
    data[23:25] = struct.pack("<H", downloads)
    data[25:27] = struct.pack("<H", uploads)
    data[27:31] = struct.pack("<I", bytes_down)
    data[31:35] = struct.pack("<I", bytes_up)
    return bytes(data[:size])


def file_section(content):
    return b"" if content is None else b"F" + content


def sections(parts):
    return SECTION_MARK.join(parts)


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


def main():
    caller_log = b"".join(CALLERS)
    write("caller_log", "six-calls", caller_log)
    write("caller_log", "twelve-calls-cut", caller_log + caller_log[:-100])
    write("caller_log", "one-record-and-two-bytes", CALLERS[0] + b"\x02\x05")

    write("daily_totals", "busy-day", bbs_dat(300, 17, 4, 1536 * 1024, 33553920))
    write("daily_totals", "thirty-bytes", bbs_dat(65535, 1, 2, 2560, 0, size=30))

    resume = [LOGS[1][0], b"", b"  blanks at both ends  "] + [b""] * 6
    write("history", "same-day", history(resume, TODAY))
    write("history", "earlier-day", history(resume, b"05-16-1995"))
    write("history", "fifteen-lines", history(resume, TODAY)[:-40])

    for name, text in [("plain", b" 12 "), ("fraction", b" 1.25 "), ("exponent", b"1.5e2x"),
                       ("point-five", b".5"), ("negative", b"\t\n-3"),
                       ("tiny", b"0." + b"0" * 400 + b"1"), ("huge", b"1e39"),
                       ("single-limit", b"3.402823E+38"), ("largest-single", b"3.4028235e38"),
                       ("above-a-half-step", b"1.0000000596046447753906251")]:
        write("number_value", name, text)

    logs = [None] * 10
    for node in LOGS:
        logs[node] = log_file(node)
    resume_section = b"\n".join([b"", LOGS[1][0], LOGS[2][1], b"not in the log"])
    write("transfer_logs", "three-nodes",
          sections([caller_log, resume_section] + [file_section(log) for log in logs]))
    write("transfer_logs", "no-resume-lines",
          sections([caller_log, b""] + [file_section(log) for log in logs]))
    # Selector bytes of 0x80 and more make each log's first line longer than
    # a line may be, cut near its handle.
    across = [None if log is None else bytes([0x80 + 10 * node - 5]) + log
              for node, log in enumerate(logs)]
    write("transfer_logs", "across-a-refill",
          sections([caller_log, resume_section] + [log or b"" for log in across]))
    # A byte 1 and a line number as resume line: that line of the node's log.
    numbered = b"\n".join([b"\x01\x02", b"\x01\x00", b"\x01\x01", b"\x01\x07"])
    write("transfer_logs", "resume-lines-by-number",
          sections([caller_log, numbered] + [file_section(log) for log in logs]))
    write("transfer_logs", "long-first-lines-by-number",
          sections([caller_log, numbered] + [log or b"" for log in across]))

    # Logs of several reads: a resume line in two places with a credited
    # line between them, and a byte 26 with credited lines on both sides.
    filler = b"".join(b"03-14-1996 12:0%d nobody up F%d.ZIP conf:0 1 cps\r\n" % (i, i)
                      for i in range(6))
    again = b"03-14-1996 09:00 nobody up RESUME.ZIP conf:0 7 cps"
    copies = (filler + again + b"\r\n" + filler + LOGS[2][0] + b"\r\n" + filler + again +
              b"\r\n" + filler + LOGS[2][1] + b"\r\n")
    write("transfer_logs", "two-copies-of-a-resume-line",
          sections([caller_log, b"\n".join([b"", b"", again])] + [b""] * 2 +
                   [file_section(copies)]))
    ended = (filler + LOGS[2][1] + b"\r\n" + filler + b"\x1a" + filler + LOGS[2][0] +
             b"\r\n" + filler)
    write("transfer_logs", "byte-26-between-credited-lines",
          sections([caller_log, b"\n".join([b"", b"", again])] + [b""] * 2 +
                   [file_section(ended)]))

    # A board of regulars: a caller's handle on many lines outside the call
    # (the scan goes line by line there), one of them without four digits
    # at its time, then the call's own line; and a caller whose clock texts
    # lie outside the day ("-1:00" to "99:99").
    outside = b"".join(b"03-14-1996 %02d:%02d dark star up OLD%d.ZIP conf:0 9 cps\r\n" %
                       (10 + i // 60, i % 60, i) for i in range(40))
    regulars = (outside + b"03-14-1996  9:47 dark star up ODD.ZIP conf:0 8 cps\r\n" +
                outside + log_file(1) + b"03-14-1996 12:00 night owl up OWL.ZIP conf:0 77 cps\r\n")
    owl = record(3, b"Night Owl", b"Nowhere", b"-1:00", b"99:99", b"14400", uploaded=1,
                 bytes_up=2048)
    write("transfer_logs", "regulars-outside-their-calls",
          sections([caller_log + owl, b""] + [b""] + [file_section(regulars)]))

    board = [file_section(caller_log), file_section(bbs_dat(25, 3, 1, 9437184, 2621440)),
             file_section(history(resume, TODAY))] + [file_section(log) for log in logs]
    write("run", "sample-board", sections(board))
    first_run = [file_section(caller_log), b"", b""] + [file_section(log) for log in logs]
    write("run", "first-run", sections(first_run))


if __name__ == "__main__":
    main()
