# A page of docs/ as plain text for the release's guides, no line wider than 79 columns, as
# Notepad shows it: headings underlined, paragraphs and list items filled to the width (a word
# that cannot fit is broken after a backslash where it has one), the marks of code and of links
# dropped, each table row as its first cell with the others indented below it (the header row
# and the rules dropped), code blocks indented by four spaces (a line too wide wrapped as a
# console wraps it). The words vext-VERSION become the release's name.
#   awk -v release=vext-1.2.3 -f guide_text.awk PAGE.md ...
BEGIN { width = 79 }

# A code span's spaces are kept as \001 until the line is printed, so that a name with a space
# (a registry key's, say) stays on one line.
function plain(text,    out, span) {
    out = ""
    while (match(text, /`[^`]*`/)) {
        span = substr(text, RSTART + 1, RLENGTH - 2)
        gsub(/ /, "\001", span)
        out = out substr(text, 1, RSTART - 1) span
        text = substr(text, RSTART + RLENGTH)
    }
    text = out text
    gsub(/`/, "", text)
    while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART, RLENGTH)
        sub(/\]\(.*/, "", link)
        text = substr(text, 1, RSTART - 1) substr(link, 2) substr(text, RSTART + RLENGTH)
    }
    if (release != "") {
        gsub(/vext-VERSION/, release, text)
    }
    return text
}

# Prints text filled to the width: the first line after first, the others after rest.
function fill(text, first, rest,    n, words, i, j, c, line, prefix, word, room, cut) {
    n = split(text, words, /[ \t]+/)
    line = ""
    prefix = first
    for (i = 1; i <= n; i++) {
        word = words[i]
        if (word == "") {
            continue
        }
        if (line != "" && length(prefix line " " word) <= width) {
            line = line " " word
            continue
        }
        if (line != "") {
            emit(prefix line)
            prefix = rest
            line = ""
        }
        # A word wider than the line: broken at its last space (a code span's) or after its last
        # backslash that still fits.
        while (length(prefix word) > width) {
            room = width - length(prefix)
            cut = 0
            for (j = room + 1; j > 1; j--) {
                c = substr(word, j, 1)
                if (c == "\001" || (c == "\\" && j <= room)) {
                    cut = j
                    break
                }
            }
            if (cut == 0) {
                break
            }
            emit(prefix substr(word, 1, c == "\001" ? cut - 1 : cut))
            prefix = rest
            word = substr(word, cut + 1)
        }
        line = word
    }
    if (line != "") {
        emit(prefix line)
    }
}

function emit(line) {
    gsub(/\001/, " ", line)
    print line
}

function flush() {
    if (para != "") {
        fill(para, para_first, para_rest)
    }
    para = ""
}

function table_row(row,    indent, cells, n, i, text) {
    match(row, /^ */)
    indent = substr(row, 1, RLENGTH)
    sub(/^ *\| */, "", row)
    sub(/ *\| *$/, "", row)
    n = split(row, cells, / *\| */)
    fill(plain(cells[1]), indent, indent "  ")
    for (i = 2; i <= n; i++) {
        text = plain(cells[i])
        if (text != "") {
            fill(text, indent "    ", indent "    ")
        }
    }
}

FNR == 1 && NR > 1 {
    flush()
    if (pending != "") {
        table_row(pending)
        pending = ""
    }
    print ""
}

# A table's header row shows only when no rule follows it.
pending != "" {
    if ($0 ~ /^ *\|[-|: ]+\| *$/) {
        pending = ""
        next
    }
    table_row(pending)
    pending = ""
}

/^ *```/ { flush(); code = !code; next }
# A code line wider than the page goes on below its last space that fits, two columns further
# in, as a console would wrap it.
code {
    line = $0
    if (release != "") {
        gsub(/vext-VERSION/, release, line)
    }
    match(line, /^ */)
    more = substr(line, 1, RLENGTH) "  "
    line = "    " line
    while (length(line) > width) {
        cut = 0
        for (j = width + 1; j > length(more) + 5; j--) {
            if (substr(line, j, 1) == " ") {
                cut = j
                break
            }
        }
        if (cut == 0) {
            break
        }
        print substr(line, 1, cut - 1)
        line = "    " more substr(line, cut + 1)
    }
    print line
    next
}

/^ *\|/ { flush(); pending = $0; next }

/^[ \t]*$/ { flush(); print ""; next }

/^#+ / {
    flush()
    match($0, /^#+ /)
    level = RLENGTH - 1
    heading = plain(substr($0, RLENGTH + 1))
    # The rule as wide as the heading's widest line.
    saved = width
    lines = ""
    n = split(heading, words, / /)
    line = ""
    widest = 0
    for (i = 1; i <= n; i++) {
        if (line != "" && length(line " " words[i]) > width) {
            print line
            if (length(line) > widest) widest = length(line)
            line = words[i]
        } else {
            line = line == "" ? words[i] : line " " words[i]
        }
    }
    print line
    if (length(line) > widest) widest = length(line)
    rule = sprintf("%" widest "s", "")
    gsub(/ /, level == 1 ? "=" : "-", rule)
    print rule
    next
}

# A list item starts a paragraph of its own, its later lines indented under its text.
match($0, /^ *([-*]|[0-9]+\.) /) {
    flush()
    para_first = substr($0, 1, RLENGTH)
    para_rest = sprintf("%" RLENGTH "s", "")
    para = plain(substr($0, RLENGTH + 1))
    next
}

{
    if (para == "") {
        match($0, /^ */)
        para_first = substr($0, 1, RLENGTH)
        para_rest = para_first
        para = plain(substr($0, RLENGTH + 1))
    } else {
        text = $0
        sub(/^ +/, "", text)
        para = para " " plain(text)
    }
}

END {
    flush()
    if (pending != "") {
        table_row(pending)
    }
}
