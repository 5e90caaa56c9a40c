// Turns the DIALOG resources of a resource script into C++ tables (platform/dialog_template.h),
// so that the simulation shows, and the Win32 tests check, the dialogs that the resource
// compiler builds into the module: a layout is written once, in the script.
//   make_dialogs SCRIPT.rc OUTPUT.cpp HEADER NAME
// The tables are given by NAMETemplates() and NAMETemplateCount(), declared in HEADER (its path
// as the output includes it).
//
// It reads the subset of the resource language that the panel's and setup's scripts use:
// LANGUAGE statements, and DIALOG resources named by number or by name with STYLE, CAPTION,
// FONT, CONTROL, PUSHBUTTON and GROUPBOX statements (a number as a control's text is an icon
// resource; "\n" in a text is a line break). Other resources are passed over, lines starting
// with '#' are for the preprocessor, "//" starts a comment, and a line that ends in ',' or '|'
// goes on in the next. Anything else it does not know stops it with the line's number, so that
// the build fails instead of showing another dialog.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog_template.h"

namespace {

namespace st = vext::platform::style;

// A name as the resource script spells it, paired with its value.
struct Named {
    const char* name;
    uint32_t value;
};

// Only the style names listed here are accepted; any other name stops the run through named.
const Named kStyles[] = {
    {"WS_POPUP", st::kPopup},
    {"WS_CHILD", st::kChild},
    {"WS_VISIBLE", st::kVisible},
    {"WS_DISABLED", st::kDisabled},
    {"WS_CAPTION", st::kCaption},
    {"WS_SYSMENU", st::kSysMenu},
    {"WS_GROUP", st::kGroup},
    {"WS_TABSTOP", st::kTabStop},
    {"DS_SETFONT", st::kDsSetFont},
    {"DS_MODALFRAME", st::kDsModalFrame},
    {"DS_CENTER", st::kDsCenter},
    {"DS_CONTEXTHELP", st::kDsContextHelp},
    {"BS_PUSHBUTTON", st::kBsPushButton},
    {"BS_DEFPUSHBUTTON", st::kBsDefPushButton},
    {"BS_AUTOCHECKBOX", st::kBsAutoCheckBox},
    {"BS_GROUPBOX", st::kBsGroupBox},
    {"BS_AUTORADIOBUTTON", st::kBsAutoRadioButton},
    {"SS_LEFT", st::kSsLeft},
    {"SS_LEFTNOWORDWRAP", st::kSsLeftNoWordWrap},
    {"SS_ICON", st::kSsIcon},
    {"SS_GRAYFRAME", st::kSsGrayFrame},
    {"SS_SUNKEN", st::kSsSunken},
    {"TBS_AUTOTICKS", st::kTbsAutoTicks},
    {"TBS_VERT", st::kTbsVert},
    {"TBS_TOP", st::kTbsTop},
    {"TBS_BOTH", st::kTbsBoth},
    {"TBS_ENABLESELRANGE", st::kTbsEnableSelRange},
};

// Primary languages and sublanguages share one table, so named does not check which of the two
// positions a name stands in.
const Named kLanguages[] = {
    {"LANG_NEUTRAL", 0x00},    {"LANG_ENGLISH", 0x09},    {"LANG_JAPANESE", 0x11},
    {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01}, {"SUBLANG_ENGLISH_US", 0x01},
};

struct Token {
    enum class Kind { Word, Number, String, Punct, End };
    Kind kind = Kind::End;
    std::string text;  // a string's content, quotes taken off
    // Set only for a Number token; for a number, text keeps its spelling as it appeared in the
    // source.
    long number = 0;
};

// Prints the file:line location with the message and exits with status 1, so a build step running
// this tool fails.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "make_dialogs: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// Splits one logical line into tokens when it is built; the parsing methods then use the tokens up
// left to right. Every failure reports where_.
class Line {
  public:
    Line(const std::string& text, std::string where) : where_(std::move(where)) { split(text); }

    const Token& peek() const { return tokens_[at_]; }
    // Never moves past the End token that split appends last: once there, it keeps returning End,
    // so number() and string() then fail instead of reading out of range.
    Token next() { return at_ + 1 < tokens_.size() ? tokens_[at_++] : tokens_.back(); }
    bool done() const { return peek().kind == Token::Kind::End; }
    // Uses up the token only when it is that punctuation mark, so callers can test for optional
    // parts.
    bool take(const std::string& punct) {
        if (peek().kind == Token::Kind::Punct && peek().text == punct) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(const std::string& punct) {
        if (!take(punct)) {
            fail(where_, "'" + punct + "' expected");
        }
    }
    long number() {
        Token t = next();
        if (t.kind != Token::Kind::Number) {
            fail(where_, "a number expected");
        }
        return t.number;
    }
    std::string string() {
        Token t = next();
        if (t.kind != Token::Kind::String) {
            fail(where_, "a quoted text expected");
        }
        return t.text;
    }
    // A string or number token, or an unknown word, fails; the message quotes the token's text.
    uint32_t named(const Named* table, size_t count) {
        Token t = next();
        for (size_t i = 0; i < count; ++i) {
            if (t.kind == Token::Kind::Word && t.text == table[i].name) {
                return table[i].value;
            }
        }
        fail(where_, "unknown name '" + t.text + "'");
    }
    // Style names joined by '|', each perhaps after NOT, onto base.
    uint32_t styles(uint32_t base) {
        // Names apply left to right. For example, "WS_CHILD | NOT WS_VISIBLE" on the base kChild |
        // kVisible leaves only kChild.
        do {
            const bool clear = peek().kind == Token::Kind::Word && peek().text == "NOT";
            if (clear) {
                next();
            }
            const uint32_t bits = named(kStyles, sizeof kStyles / sizeof kStyles[0]);
            base = clear ? base & ~bits : base | bits;
        } while (take("|"));
        return base;
    }
    const std::string& where() const { return where_; }

  private:
    // Recognises blanks, a "//" comment that ends the line, quoted texts, numbers, words, ',' and
    // '|'. Any other character, a parenthesis for instance, stops the run.
    void split(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
                break;
            } else if (c == '"') {
                Token t;
                t.kind = Token::Kind::String;
                for (++i;; ++i) {
                    if (i >= s.size()) {
                        fail(where_, "a text without its closing quote");
                    }
                    if (s[i] == '\\') {
                        const char escaped = i + 1 < s.size() ? s[i + 1] : '\0';
                        if (escaped != 'n' && escaped != '\\') {
                            fail(where_, "an escape in a text other than \\n and \\\\");
                        }
                        t.text += escaped == 'n' ? '\n' : '\\';
                        ++i;
                        continue;
                    }
                    if (s[i] == '"') {
                        // Two quotes in a row inside a text stand for one quote character and do
                        // not end the text.
                        if (i + 1 < s.size() && s[i + 1] == '"') {  // "" stands for one quote
                            t.text += '"';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    t.text += s[i];
                }
                tokens_.push_back(t);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                char* end = nullptr;
                Token t;
                t.kind = Token::Kind::Number;
                // Base 0 follows C rules: "0x10" reads as 16 and "010" as 8. A '-' with no digits
                // after it reads no characters, so length is 0 and the run fails.
                t.number = std::strtol(s.c_str() + i, &end, 0);
                const size_t length = static_cast<size_t>(end - (s.c_str() + i));
                if (length == 0) {
                    fail(where_, "a number expected");
                }
                t.text = s.substr(i, length);
                i += length;
                tokens_.push_back(t);
            } else if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                Token t;
                t.kind = Token::Kind::Word;
                while (i < s.size() &&
                       (s[i] == '_' || (s[i] >= 'A' && s[i] <= 'Z') ||
                        (s[i] >= 'a' && s[i] <= 'z') || (s[i] >= '0' && s[i] <= '9'))) {
                    t.text += s[i++];
                }
                tokens_.push_back(t);
            } else if (c == ',' || c == '|') {
                Token t;
                t.kind = Token::Kind::Punct;
                t.text = std::string(1, c);
                tokens_.push_back(t);
                ++i;
            } else {
                fail(where_, std::string("unexpected '") + c + "'");
            }
        }
        // The End token makes peek valid even on an empty line, and done() tests for it.
        tokens_.push_back(Token());
    }

    std::string where_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
};

struct Control {
    int id = 0;
    std::string className;
    std::string text;
    // Non-zero when a CONTROL's text was a number, which is then read as an icon resource.
    int iconId = 0;
    uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    // Stays 0 for a dialog named by text, whose name is kept in name instead.
    int resourceId = 0;
    std::string name;  // of a dialog named by text
    uint16_t language = 0;
    uint32_t style = 0;
    std::string caption;
    std::string fontFace;
    int fontSize = 0;
    int cx = 0, cy = 0;
    std::vector<Control> controls;
};

// A C++ string literal of UTF-8 text.
std::string literal(const std::string& text) {
    // Escapes quotes, backslashes and line breaks. All other bytes, UTF-8 text included, are
    // copied unchanged, so the generated file keeps the script's encoding.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The text, id and rectangle of a statement after its keyword, as PUSHBUTTON and GROUPBOX
// have them, then the styles that it adds to base.
Control shortControl(Line& line, const char* className, uint32_t base) {
    // For example, PUSHBUTTON "&Test",1000,185,108,60,10 gives text "&Test", id 1000 and the
    // rectangle (185, 108, 60, 10), with base as its style.
    Control c;
    c.className = className;
    c.text = line.string();
    line.expect(",");
    c.id = static_cast<int>(line.number());
    for (int* field : {&c.x, &c.y, &c.cx, &c.cy}) {
        line.expect(",");
        *field = static_cast<int>(line.number());
    }
    // Styles may follow a sixth comma; they are joined onto base, and NOT can clear a bit that
    // base has.
    c.style = line.take(",") ? line.styles(base) : base;
    return c;
}

std::string hex(uint32_t value) {
    char buffer[16];
    // Always eight uppercase hex digits after 0x, so the style columns of the generated tables
    // line up.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
    return buffer;
}

// Whether a line goes on in the next: it ends, before any comment, in ',' or '|'.
bool continues(const std::string& text) {
    // Quotes switch quoted on and off, so a ',' or "//" inside a text neither continues the line
    // nor starts a comment.
    bool quoted = false;
    char last = '\0';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            break;
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            last = c;
        }
    }
    return !quoted && (last == ',' || last == '|');
}

// Keeps three pieces of state as it reads: the latest LANGUAGE, which applies to every dialog
// after it; the open dialog, which takes the header statements; and inBody, set between BEGIN and
// END.
std::vector<Dialog> read(const char* path) {
    std::ifstream in(path);
    if (!in) {
        fail(path, "cannot read it");
    }
    std::vector<Dialog> dialogs;
    uint16_t language = 0;
    Dialog* open = nullptr;  // the dialog whose statements come
    bool inBody = false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // Only a '#' in the first column marks a preprocessor line; blank lines are passed over.
        if (text.find_first_not_of(" \t\r") == std::string::npos || text[0] == '#') {
            continue;
        }
        std::string more;
        // Continued lines are joined with a space and number is advanced, so an error is reported
        // at the last physical line of the statement.
        while (continues(text) && std::getline(in, more)) {
            text += " " + more;
            ++number;
        }
        Line line(text, std::string(path) + ":" + std::to_string(number));
        // A line that holds only a comment gives no tokens.
        if (line.done()) {
            continue;
        }
        const Token first = line.peek();
        if (first.kind == Token::Kind::Word && first.text == "LANGUAGE") {
            line.next();
            const uint32_t primary =
                line.named(kLanguages, sizeof kLanguages / sizeof kLanguages[0]);
            line.expect(",");
            const uint32_t sub = line.named(kLanguages, sizeof kLanguages / sizeof kLanguages[0]);
            // The sublanguage goes above bit 10: ENGLISH with ENGLISH_US gives 0x09 | 0x01 << 10 =
            // 0x0409 (1033), and JAPANESE with DEFAULT gives 0x0411 (1041).
            language = static_cast<uint16_t>(primary | sub << 10);
        } else if (inBody && first.kind == Token::Kind::Word && first.text == "END") {
            // END closes the dialog as well, so statements after it need a new DIALOG line.
            inBody = false;
            open = nullptr;
        } else if (inBody && first.kind == Token::Kind::Word && first.text == "CONTROL") {
            line.next();
            Control c;
            // A number in the text position is an icon resource id rather than a text.
            if (line.peek().kind == Token::Kind::Number) {
                c.iconId = static_cast<int>(line.number());
            } else {
                c.text = line.string();
            }
            line.expect(",");
            c.id = static_cast<int>(line.number());
            line.expect(",");
            c.className = line.string();
            line.expect(",");
            // A CONTROL statement's window is a visible child unless its style says NOT.
            c.style = line.styles(st::kChild | st::kVisible);
            line.expect(",");
            c.x = static_cast<int>(line.number());
            line.expect(",");
            c.y = static_cast<int>(line.number());
            line.expect(",");
            c.cx = static_cast<int>(line.number());
            line.expect(",");
            c.cy = static_cast<int>(line.number());
            // open is never null here: inBody is set only by BEGIN, which is reached only while a
            // dialog is open.
            open->controls.push_back(c);
        } else if (inBody && first.kind == Token::Kind::Word && first.text == "PUSHBUTTON") {
            line.next();
            open->controls.push_back(shortControl(
                line, "BUTTON", st::kChild | st::kVisible | st::kTabStop | st::kBsPushButton));
        } else if (inBody && first.kind == Token::Kind::Word && first.text == "GROUPBOX") {
            line.next();
            open->controls.push_back(
                shortControl(line, "BUTTON", st::kChild | st::kVisible | st::kBsGroupBox));
        } else if (inBody) {
            fail(line.where(), "only CONTROL, PUSHBUTTON and GROUPBOX statements are read");
        } else if (open != nullptr && first.kind == Token::Kind::Word) {
            line.next();
            if (first.text == "STYLE") {
                // STYLE starts from no bits, unlike CONTROL, which starts from a visible child.
                open->style = line.styles(0);
            } else if (first.text == "CAPTION") {
                open->caption = line.string();
            } else if (first.text == "FONT") {
                open->fontSize = static_cast<int>(line.number());
                line.expect(",");
                open->fontFace = line.string();
            } else if (first.text == "BEGIN") {
                inBody = true;
            } else {
                fail(line.where(), "unknown dialog statement " + first.text);
            }
        } else if (first.kind == Token::Kind::Number || first.kind == Token::Kind::Word) {
            // A resource line is its name or number followed by its kind. ICON and BITMAP lines
            // are passed over; any other kind stops the run.
            const Token resource = line.next();
            const Token kind = line.next();
            if (kind.kind == Token::Kind::Word && kind.text == "DIALOG") {
                Dialog d;
                if (resource.kind == Token::Kind::Number) {
                    d.resourceId = static_cast<int>(resource.number);
                } else {
                    d.name = resource.text;
                }
                d.language = language;
                line.number();  // the position, which a centred dialog does not use
                line.expect(",");
                // The y position is read for the syntax only and, like x, is dropped.
                line.number();
                line.expect(",");
                d.cx = static_cast<int>(line.number());
                line.expect(",");
                d.cy = static_cast<int>(line.number());
                dialogs.push_back(d);
                // The pointer is taken right after the push_back, and every later push_back is
                // followed by resetting it.
                open = &dialogs.back();
            } else if (kind.kind != Token::Kind::Word ||
                       (kind.text != "ICON" && kind.text != "BITMAP")) {
                fail(line.where(), "unknown resource " + kind.text);
            }
        } else {
            fail(line.where(), "unknown statement " + first.text);
        }
    }
    return dialogs;
}

// Writes one kItemsN array per dialog, then the kDialogs rows in the same order, then the two
// accessors named from name. For example, Dialog101 gives Dialog101Templates() and
// Dialog101TemplateCount().
void write(const std::vector<Dialog>& dialogs, const std::string& script, const std::string& header,
           const std::string& name, std::ostream& out) {
    out << "// Generated by make_dialogs from " << script << ": change the dialogs there.\n"
        << "#include \"" << header << "\"\n\n"
        << "namespace vext {\n\nnamespace {\n\n"
        << "using platform::DialogItemTemplate;\nusing platform::DialogTemplate;\n\n";
    for (size_t d = 0; d < dialogs.size(); ++d) {
        out << "const DialogItemTemplate kItems" << d << "[] = {\n";
        for (const Control& c : dialogs[d].controls) {
            out << "    {" << c.id << ", " << literal(c.className) << ", " << literal(c.text)
                << ", " << c.iconId << ", " << hex(c.style) << ", " << c.x << ", " << c.y << ", "
                << c.cx << ", " << c.cy << "},\n";
        }
        out << "};\n\n";
    }
    out << "const DialogTemplate kDialogs[] = {\n";
    for (size_t d = 0; d < dialogs.size(); ++d) {
        const Dialog& g = dialogs[d];
        char language[8];
        // "0x" plus four digits and the terminating NUL take 7 bytes, which fits in the buffer of
        // 8.
        std::snprintf(language, sizeof language, "0x%04X", g.language);
        out << "    {" << g.resourceId << ", " << language << ", " << hex(g.style) << ", "
            << literal(g.caption) << ", " << literal(g.fontFace) << ", " << g.fontSize << ", "
            << g.cx << ", " << g.cy << ", kItems" << d << ", " << g.controls.size() << ", "
            << (g.name.empty() ? "nullptr" : literal(g.name)) << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "const platform::DialogTemplate* " << name
        << "Templates() {\n    return kDialogs;\n}\n\n"
        << "int " << name << "TemplateCount() {\n    return " << dialogs.size() << ";\n}\n\n"
        << "}  // namespace vext\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Four arguments in order: the script, the output file, the header's include path and the name
    // prefix.
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_dialogs SCRIPT.rc OUTPUT.cpp HEADER NAME\n");
        return 2;
    }
    const std::vector<Dialog> dialogs = read(argv[1]);
    // A script with no dialog at all also stops the build.
    if (dialogs.empty()) {
        fail(argv[1], "no dialog");
    }
    std::string script = argv[1];
    // Keeps only the file name for the generated comment; with no '/', npos + 1 wraps to 0 and the
    // whole string is kept.
    script = script.substr(script.find_last_of('/') + 1);
    // The whole text is built before the output is opened, so a script that fails to parse never
    // truncates an existing output file.
    std::ostringstream text;
    write(dialogs, script, argv[3], argv[4], text);
    // Binary mode writes '\n' as it is, so the output is the same on every host.
    std::ofstream out(argv[2], std::ios::binary);
    if (!(out << text.str()) || !out.flush()) {
        fail(argv[2], "cannot write it");
    }
    return 0;
}
