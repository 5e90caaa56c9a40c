# A page of docs/ as plain text for the release's guides: headings underlined, the marks of code
# and of links dropped, tables' rules dropped, code blocks indented by four spaces.
#   awk -f guide_text.awk PAGE.md ...
FNR == 1 && NR > 1 { print "" }
/^```/ { code = !code; next }
code { print "    " $0; next }
/^\|[-| ]+\|$/ { next }
{
    gsub(/`/, "")
    while (match($0, /\[[^]]*\]\([^)]*\)/)) {
        link = substr($0, RSTART, RLENGTH)
        sub(/\]\(.*/, "", link)
        $0 = substr($0, 1, RSTART - 1) substr(link, 2) substr($0, RSTART + RLENGTH)
    }
    if (match($0, /^#+ /)) {
        heading = substr($0, RLENGTH + 1)
        rule = heading
        gsub(/./, RLENGTH == 2 ? "=" : "-", rule)
        print heading
        print rule
        next
    }
    print
}
