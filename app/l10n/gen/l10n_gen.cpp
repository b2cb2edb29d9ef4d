// Builds the typed catalog accessors from the catalog files.
//
//   l10n_gen <catalog dir> <arguments.json> <output dir>
//
// Reads <catalog dir>/<locale>.json for the fifteen catalogs (flat objects,
// key -> message) and the argument list of every key that takes arguments,
// checks that every catalog has the same keys with messages of the same
// shape, and writes app_localizations.h and app_localizations.cpp: one method
// per key and the messages as compiled-in tables. Exits 1 with the problems
// listed when the data is inconsistent.

#include "l10n/message.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;
using ovrin::Message;

namespace {

// Catalog order: the lookup's order, traditional Chinese last.
const std::vector<std::string> locales = {"de", "en", "es", "fr", "it", "ja", "ko", "nl",
                                          "pl", "pt", "ru", "sv", "uk", "zh", "zh_Hant"};

// One argument from arguments.json. type is one of the three words argRe accepts, and name is a
// valid member name that is unique within its key.
struct Arg
{
    std::string type; // int, String, Object
    std::string name;
};

// One message key, in English file order. For a catalog that lacks the key or holds a non-string
// for it, present stays false and the message stays empty.
struct Key
{
    std::string name;
    std::vector<Arg> args;
    std::vector<std::string> messages; // per catalog
    std::vector<bool> present;         // per catalog
};

// Problems are collected rather than stopping at the first, so a single run lists all of them;
// main prints them and exits 1 when there are any.
std::vector<std::string> problems;

void problem(const std::string &s)
{
    problems.push_back(s);
}

// An unreadable file and a parse error are both recorded and give nullopt. The callers go on, so
// the remaining files are checked in the same run.
std::optional<Json> readJson(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem(path + ": cannot read");
        return std::nullopt;
    }
    try {
        return Json::parse(in);
    } catch (const std::exception &e) {
        problem(path + ": " + e.what());
        return std::nullopt;
    }
}

bool validName(const std::string &s)
{
    // A name must start with a lowercase letter and hold only ASCII letters and digits, so every
    // key maps to a C++ identifier. The taken set then rejects keywords and the names of
    // AppLocalizations' own members, which a generated member would clash with.
    static const std::regex re("[a-z][A-Za-z0-9]*");
    static const std::set<std::string> taken = {
        // members of the class itself
        "localeName", "bind", "text", "format", "index",
        // words C++ keeps
        "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
        "concept", "const", "consteval", "constexpr", "constinit", "continue", "default", "delete", "do",
        "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
        "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
        "nullptr", "operator", "or", "private", "protected", "public", "register", "requires", "return",
        "short", "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "true",
        "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
        "volatile", "while", "xor"};
    return std::regex_match(s, re) && !taken.count(s);
}

// Maps an argument type to the parameter type of the generated member. Any type other than int or
// String becomes QVariant, which is the Object case, since argRe accepts only those three words.
std::string cppType(const std::string &type)
{
    if (type == "int")
        return "int ";
    if (type == "String")
        return "const QString &";
    return "const QVariant &";
}

std::string argFactory(const std::string &type)
{
    if (type == "int")
        return "MessageArg::number";
    if (type == "String")
        return "MessageArg::string";
    return "MessageArg::object";
}

// A narrow literal of the UTF-8 bytes; octal escapes keep it independent of
// the compiler's source character set.
std::string literal(const std::string &s)
{
    // For example, é (bytes C3 A9) becomes \303\251. Always writing three octal digits keeps a
    // following digit character from extending the escape. Escaping ? as well means no trigraph
    // sequence can form in the output.
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A message shown in a comment: line breaks written as \n, nothing that ends the comment.
std::string commentText(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    size_t p;
    while ((p = out.find("*/")) != std::string::npos)
        out.replace(p, 2, "* /");
    return out;
}

// An identical file is left untouched, so its modification time stays as it was.
void writeIfChanged(const std::string &path, const std::string &text)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed write ends the run with status 1 at once, unlike data problems, which are collected
    // first.
    if (!out) {
        std::cerr << path << ": cannot write\n";
        std::exit(1);
    }
}

// For example, a shape with two arguments, a plural on 0 and a select on 1 with the cases male and
// other gives "2 argument(s), plural on {0}, select on {1} (male other)".
std::string shapeText(const Message::Shape &s)
{
    std::string out = std::to_string(s.argumentCount) + " argument(s)";
    for (int p : s.pluralArguments)
        out += ", plural on {" + std::to_string(p) + "}";
    for (const auto &[arg, names] : s.selectCases) {
        out += ", select on {" + std::to_string(arg) + "} (";
        bool first = true;
        for (const auto &n : names) {
            if (!first)
                out += ' ';
            out += n.toStdString();
            first = false;
        }
        out += ")";
    }
    return out;
}

void check(std::vector<Key> &keys)
{
    for (Key &key : keys) {
        // Index 1 is en in locales. The English message is the reference: it fixes the argument
        // count and the shape that every translation must match.
        const std::string &en = key.messages[1];
        QString error;
        const auto english = Message::parse(QString::fromStdString(en), &error);
        if (!english) {
            problem("en." + key.name + ": " + error.toStdString());
            continue;
        }
        const auto shape = english->shape();
        // The type checks below index key.args by argument number, which relies on the counts
        // matching, so a key that fails here is skipped.
        if (shape.argumentCount != int(key.args.size())) {
            problem("en." + key.name + ": the message has " + std::to_string(shape.argumentCount) +
                    " argument(s), the argument list " + std::to_string(key.args.size()));
            continue;
        }
        for (int p : shape.pluralArguments) {
            // A plural argument must be an int, and a select argument must not be one; a key can
            // break both rules and report each.
            if (key.args[size_t(p)].type != "int")
                problem(key.name + ": plural argument {" + std::to_string(p) + "} must be int");
        }
        for (const auto &sel : shape.selectCases) {
            if (key.args[size_t(sel.first)].type == "int")
                problem(key.name + ": select argument {" + std::to_string(sel.first) + "} must not be int");
        }
        for (size_t c = 0; c < locales.size(); ++c) {
            const std::string where = locales[c] + "." + key.name;
            if (!key.present[c])
                continue; // reported already
            // The empty-message check covers English too. English is skipped after it, since it
            // was already parsed above.
            if (key.messages[c].empty()) {
                problem(where + ": empty message");
                continue;
            }
            if (c == 1)
                continue;
            const auto m = Message::parse(QString::fromStdString(key.messages[c]), &error);
            if (!m) {
                problem(where + ": " + error.toStdString());
                continue;
            }
            auto s = m->shape();
            // A translation may leave an argument out, but never use one the key lacks.
            if (s.argumentCount > shape.argumentCount)
                problem(where + ": uses {" + std::to_string(s.argumentCount - 1) + "}, the key has " +
                        std::to_string(shape.argumentCount) + " argument(s)");
            // Once the extra-argument check has run, the counts are set equal, so a translation
            // that leaves an argument out is compared only on its plural and select structure. For
            // example, English with {0} and {1} and a translation using only {0}: 1 becomes 2, and
            // the two compare equal if their plurals and selects match.
            s.argumentCount = shape.argumentCount;
            if (!(s == shape))
                problem(where + ": shape differs from English: " + shapeText(m->shape()) + " vs " +
                        shapeText(shape));
        }
    }
}

// Emits the class declaration. It holds the fixed members first, then one const member per key in
// English order with the English text as its comment, then the private text, format and index that
// the generated bodies and CatalogAccess use.
std::string header(const std::vector<Key> &keys)
{
    std::ostringstream h;
    h << "#pragma once\n\n"
         "// Generated by l10n_gen from app/l10n/catalogs and app/l10n/arguments.json; edit those.\n\n"
         "#include \"l10n/message.h\"\n\n"
         "#include <QString>\n#include <QVariant>\n\n"
         "#include <functional>\n#include <initializer_list>\n#include <utility>\n\n"
         "namespace ovrin {\n\n"
         "struct CatalogAccess;\n\n"
         "// One catalog: a member per message key, named as the key. An immutable\n"
         "// value; copies are cheap and behave alike. Obtain one from l10n() or\n"
         "// lookupAppLocalizations() (l10n/l10n.h).\n"
         "class AppLocalizations\n{\npublic:\n"
         "    // \"de\", \"en\", …, \"zh_Hant\": also the language whose plural rules apply.\n"
         "    QString localeName() const;\n\n"
         "    // A member kept as a function value, bound to a copy of this catalog:\n"
         "    //   std::function<QString(int)> f = l10n().bind(&AppLocalizations::settingsDeviceCount);\n"
         "    template <typename... A>\n"
         "    std::function<QString(A...)> bind(QString (AppLocalizations::*member)(A...) const) const\n"
         "    {\n"
         "        return [self = *this, member](A... args) { return (self.*member)(std::forward<A>(args)...); };\n"
         "    }\n";
    for (const Key &k : keys) {
        // commentText keeps a multi-line message on the single comment line.
        h << "\n    // \"" << commentText(k.messages[1]) << "\"\n";
        h << "    QString " << k.name << "(";
        for (size_t i = 0; i < k.args.size(); ++i)
            h << (i ? ", " : "") << cppType(k.args[i].type) << k.args[i].name;
        h << ") const;\n";
    }
    h << "\nprivate:\n"
         "    friend struct CatalogAccess;\n"
         "    explicit AppLocalizations(int catalog) : index(catalog) {}\n"
         "    QString text(int key) const;\n"
         "    QString format(int key, std::initializer_list<MessageArg> args) const;\n\n"
         "    int index;\n"
         "};\n\n"
         "} // namespace ovrin\n";
    return h.str();
}

// Emits the tables that catalog.cpp declares extern, followed by one member body per key. Key i is
// its position in keys, which is both its row in every messages_ table and the number its body
// passes to text or format.
std::string source(const std::vector<Key> &keys)
{
    std::ostringstream s;
    s << "// Generated by l10n_gen from app/l10n/catalogs and app/l10n/arguments.json; edit those.\n\n"
         "#include \"l10n/app_localizations.h\"\n\n"
         "namespace ovrin {\nnamespace catalog_data {\n\n";
    // Each table is given an extern declaration before its definition, because a namespace-scope
    // const otherwise has internal linkage and catalog.cpp could not link to it.
    s << "extern const int catalogCount;\nconst int catalogCount = " << locales.size() << ";\n";
    s << "extern const int keyCount;\nconst int keyCount = " << keys.size() << ";\n\n";
    s << "extern const char *const localeNames[];\nconst char *const localeNames[] = {";
    for (size_t c = 0; c < locales.size(); ++c)
        s << (c ? ", " : "") << literal(locales[c]);
    s << "};\n\n";
    s << "extern const char *const keyNames[];\nconst char *const keyNames[] = {\n";
    for (const Key &k : keys)
        s << "    " << literal(k.name) << ",\n";
    s << "};\n\n";
    for (size_t c = 0; c < locales.size(); ++c) {
        // Locale names hold only letters and underscores, so messages_zh_Hant is a valid
        // identifier.
        s << "static const char *const messages_" << locales[c] << "[] = {\n";
        for (const Key &k : keys)
            s << "    " << literal(k.messages[c]) << ",\n";
        s << "};\n\n";
    }
    s << "extern const char *const *const messages[];\nconst char *const *const messages[] = {";
    for (size_t c = 0; c < locales.size(); ++c)
        s << (c ? ", " : "") << "messages_" << locales[c];
    s << "};\n\n} // namespace catalog_data\n\n";
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key &k = keys[i];
        s << "QString AppLocalizations::" << k.name << "(";
        for (size_t a = 0; a < k.args.size(); ++a)
            s << (a ? ", " : "") << cppType(k.args[a].type) << k.args[a].name;
        s << ") const\n{\n";
        // A key without arguments returns the prepared plain text. A key with arguments wraps each
        // parameter with the MessageArg factory for its type, in list order, which is the {0}, {1}
        // numbering.
        if (k.args.empty()) {
            s << "    return text(" << i << ");\n";
        } else {
            s << "    return format(" << i << ", {";
            for (size_t a = 0; a < k.args.size(); ++a)
                s << (a ? ", " : "") << argFactory(k.args[a].type) << "(" << k.args[a].name << ")";
            s << "});\n";
        }
        s << "}\n\n";
    }
    s << "} // namespace ovrin\n";
    return s.str();
}

} // namespace

int main(int argc, char **argv)
{
    // Misuse exits with 2, while data problems exit with 1.
    if (argc != 4) {
        std::cerr << "usage: l10n_gen <catalog dir> <arguments.json> <output dir>\n";
        return 2;
    }
    const std::string dir = argv[1];

    std::vector<Json> catalogs;
    for (const auto &loc : locales) {
        auto j = readJson(dir + "/" + loc + ".json");
        if (j && !j->is_object())
            problem(loc + ".json: not a JSON object");
        // A missing or non-object catalog is replaced with an empty object, so catalogs[c] stays
        // aligned with locales[c].
        catalogs.push_back(j && j->is_object() ? *j : Json::object());
    }
    const auto argsJson = readJson(argv[2]);
    // The run stops here if any file failed to read or parse, before argsJson is dereferenced
    // below. An arguments file that parses but is not an object gets past this point and is
    // reported later.
    if (!problems.empty()) {
        for (const auto &p : problems)
            std::cerr << "l10n: " << p << "\n";
        return 1;
    }

    // English fixes the keys and their order.
    std::vector<Key> keys;
    std::map<std::string, size_t> byName;
    const Json &en = catalogs[1];
    // ordered_json keeps the file order, so the English file decides the key indexes and the
    // member order. A key with an invalid name is reported but still added, so the other checks
    // run on it too.
    for (auto it = en.begin(); it != en.end(); ++it) {
        if (!validName(it.key()))
            problem("en." + it.key() + ": not usable as a member name");
        Key k;
        k.name = it.key();
        k.messages.resize(locales.size());
        k.present.resize(locales.size());
        byName[k.name] = keys.size();
        keys.push_back(std::move(k));
    }
    for (size_t c = 0; c < locales.size(); ++c) {
        const Json &cat = catalogs[c];
        for (auto it = cat.begin(); it != cat.end(); ++it) {
            auto found = byName.find(it.key());
            // A key found only in a translation is reported and dropped.
            if (found == byName.end()) {
                problem(locales[c] + "." + it.key() + ": not an English key");
                continue;
            }
            if (!it.value().is_string()) {
                problem(locales[c] + "." + it.key() + ": not a string");
                continue;
            }
            keys[found->second].messages[c] = it.value().get<std::string>();
            keys[found->second].present[c] = true;
        }
        for (const Key &k : keys) {
            // A key whose value is not a string is still contained, so it is reported as not a
            // string rather than as missing.
            if (!cat.contains(k.name))
                problem(locales[c] + "." + k.name + ": missing");
        }
    }

    // Argument lists: "Type name" for each argument, in order.
    static const std::regex argRe("(int|String|Object) ([a-z][A-Za-z0-9]*)");
    if (!argsJson->is_object())
        problem("arguments: not a JSON object");
    // The is_object test in the loop condition makes a non-object arguments file iterate nothing.
    for (auto it = argsJson->begin(); argsJson->is_object() && it != argsJson->end(); ++it) {
        auto found = byName.find(it.key());
        if (found == byName.end()) {
            problem("arguments." + it.key() + ": no such key");
            continue;
        }
        std::set<std::string> names;
        for (const auto &a : it.value()) {
            std::smatch m;
            // A non-string entry becomes an empty text, which fails argRe and is reported as bad
            // argument ''.
            const std::string text = a.is_string() ? a.get<std::string>() : std::string();
            // For example, "int count" gives the type int and the name count. "int int" fails
            // validName, and a second "String count" fails the insert, since names must be unique
            // within a key.
            if (!std::regex_match(text, m, argRe) || !validName(m[2]) || !names.insert(m[2]).second) {
                problem("arguments." + it.key() + ": bad argument '" + text + "'");
                continue;
            }
            keys[found->second].args.push_back({m[1], m[2]});
        }
    }
    // check runs even after name or argument problems, so those are reported together with the
    // shape problems.
    check(keys);
    if (!problems.empty()) {
        for (const auto &p : problems)
            std::cerr << "l10n: " << p << "\n";
        return 1;
    }

    const std::string out = argv[3];
    // Outputs are written only when no problem was found, and then the header and the source
    // together.
    writeIfChanged(out + "/app_localizations.h", header(keys));
    writeIfChanged(out + "/app_localizations.cpp", source(keys));
    return 0;
}
