/*
 * Parses message text into a tree of parts and formats that tree with arguments. A Parser walks
 * the source with one position cursor: message() gathers literal runs and hands each '{' to
 * placeholder(), which reads an argument number, then optionally a plural or select type and its
 * cases, calling message() again for each case's form. The first failure reason is kept and
 * reported by run() with the offset where reading stopped. formatParts() and collectShape() each
 * walk the finished tree recursively, one to build text and one to gather what arguments the
 * message uses.
 */
#include "l10n/message.h"

namespace ovrin {

MessageArg MessageArg::number(int n)
{
    MessageArg a;
    // Plain ASCII digits, no grouping, whatever the locale.
    a.shown = QString::number(n);
    // Only number() sets a count, so a string argument never selects a plural form other than the
    // other form.
    a.value = n;
    return a;
}

MessageArg MessageArg::string(const QString &s)
{
    MessageArg a;
    a.shown = s;
    return a;
}

MessageArg MessageArg::object(const QVariant &v)
{
    // Only an Int variant becomes a count; any other numeric type carries no count, so a plural on
    // it shows its other form.
    if (v.typeId() == QMetaType::Int)
        return number(v.toInt());
    // Other numbers read as plain digits through their own text form.
    return string(v.toString());
}

namespace {

using Parts = Message::Parts;
using Part = Message::Part;

// Only these four ASCII characters are skipped around placeholder syntax; any other space
// character stays literal or ends a word.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

class Parser
{
public:
    // The source is held by reference, so it must outlive the parser; parse() keeps its caller's
    // string alive for the whole run.
    explicit Parser(const QString &s) : src(s) {}

    std::optional<Parts> run(QString *error)
    {
        Parts parts;
        // The fallback reason applies only when nothing has been recorded yet.
        if (!message(parts, false) || pos != src.size()) {
            if (problem.isEmpty())
                problem = QStringLiteral("unexpected '}'");
            if (error)
                *error = QStringLiteral("%1 at offset %2").arg(problem).arg(pos);
            return std::nullopt;
        }
        return parts;
    }

private:
    static constexpr int kMaxDepth = 64;

    const QString &src;
    qsizetype pos = 0;
    int depth = 0;
    // Holds the first failure reason; fail() never overwrites it, so outer levels that fail
    // because an inner one did keep the inner reason.
    QString problem;

    bool fail(const QString &why)
    {
        if (problem.isEmpty())
            problem = why;
        return false;
    }

    bool atEnd() const { return pos >= src.size(); }
    // At the end peek() yields a null QChar, which equals none of the characters tested against
    // it, so checks fail instead of reading past the text.
    QChar peek() const { return atEnd() ? QChar() : src.at(pos); }

    void skipSpace()
    {
        while (!atEnd() && isSpace(src.at(pos)))
            ++pos;
    }

    // Reads pieces until the end of the text, or until the '}' that closes a
    // form when `nested` (the brace is left for the caller).
    bool message(Parts &out, bool nested)
    {
        // Characters between placeholders collect here; flush() turns each run into one literal
        // part and skips empty runs, so "{0}{1}" yields no empty literals.
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty()) {
                Part p;
                p.kind = Part::Kind::literal;
                p.text = literal;
                out.push_back(std::move(p));
                literal.clear();
            }
        };
        while (!atEnd()) {
            const QChar c = src.at(pos);
            if (c == u'}') {
                if (!nested)
                    return fail(QStringLiteral("unexpected '}'"));
                // The '}' is left unread so that placeholder() can check that the form was closed
                // and step past it.
                break;
            }
            if (c == u'{') {
                flush();
                ++pos;
                if (!placeholder(out))
                    return false;
                continue;
            }
            literal += c;
            ++pos;
        }
        flush();
        return true;
    }

    bool number(int &n)
    {
        const qsizetype start = pos;
        // isDigit() also accepts digits of other scripts; the ASCII limit keeps the number to 0-9.
        while (!atEnd() && peek().isDigit() && peek().unicode() < 128)
            ++pos;
        // At most four digits, so the index stays within 0 to 9999 and toInt() cannot overflow;
        // "{12345}" fails here. Leading zeros pass: "007" reads as 7.
        if (pos == start || pos - start > 4)
            return fail(QStringLiteral("expected an argument number"));
        n = src.mid(start, pos - start).toInt();
        return true;
    }

    QString word()
    {
        const qsizetype start = pos;
        while (!atEnd()) {
            const QChar c = peek();
            // Any non-ASCII character ends a word, so case names and types are ASCII letters,
            // digits, '_' and '-', and the result may be empty.
            if (c.unicode() >= 128 || !(c.isLetterOrNumber() || c == u'_' || c == u'-'))
                break;
            ++pos;
        }
        return src.mid(start, pos - start);
    }

    bool expect(QChar c)
    {
        // Spaces before the expected character are allowed, so "{0 , plural , ...}" reads the same
        // as without them.
        skipSpace();
        if (peek() != c)
            return fail(QStringLiteral("expected '%1'").arg(c));
        ++pos;
        return true;
    }

    // After '{': "n}" or "n, plural, cases}" or "n, select, cases}".
    bool placeholder(Parts &out)
    {
        skipSpace();
        Part p;
        if (!number(p.index))
            return false;
        skipSpace();
        // A bare number closed at once is a plain argument such as "{0}" or "{ 0 }".
        if (peek() == u'}') {
            ++pos;
            p.kind = Part::Kind::argument;
            out.push_back(std::move(p));
            return true;
        }
        if (!expect(u','))
            return false;
        skipSpace();
        // An empty or unrecognised word fails, so "{0,}" reports an unknown argument type ''.
        const QString type = word();
        if (type == u"plural")
            p.kind = Part::Kind::plural;
        else if (type == u"select")
            p.kind = Part::Kind::select;
        else
            return fail(QStringLiteral("unknown argument type '%1'").arg(type));
        if (!expect(u','))
            return false;
        bool hasOther = false;
        bool any = false;
        for (;;) {
            skipSpace();
            // The brace that ends the case list also ends the whole placeholder.
            if (peek() == u'}') {
                ++pos;
                break;
            }
            const QString name = word();
            if (name.isEmpty())
                return fail(QStringLiteral("expected a case name"));
            if (!expect(u'{'))
                return false;
            // Parsing, formatting and freeing all recurse once per level.
            if (depth == kMaxDepth)
                return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
            Parts form;
            ++depth;
            // With nested set, the form stops at its closing '}' or at the end of the text.
            const bool read = message(form, true);
            --depth;
            if (!read)
                return false;
            // If the text ended inside the form, peek() is null and the case is reported as
            // unclosed.
            if (peek() != u'}')
                return fail(QStringLiteral("unclosed case '%1'").arg(name));
            ++pos;
            any = true;
            if (!addCase(p, name, std::move(form)))
                return false;
            hasOther = hasOther || name == u"other";
        }
        // A list with no cases also lacks other; this check gives the more specific reason first.
        if (!any)
            return fail(QStringLiteral("no cases"));
        if (!hasOther)
            return fail(QStringLiteral("no other case"));
        out.push_back(std::move(p));
        return true;
    }

    bool addCase(Part &p, const QString &name, Parts form)
    {
        if (p.kind == Part::Kind::plural) {
            // The position in this array is the PluralForm value, so the order must match the
            // enum's: one, few, many, other.
            static const std::array<QString, 4> names = {QStringLiteral("one"), QStringLiteral("few"),
                                                         QStringLiteral("many"), QStringLiteral("other")};
            for (size_t i = 0; i < names.size(); ++i) {
                if (name == names[i]) {
                    if (p.forms[i])
                        return fail(QStringLiteral("form '%1' given twice").arg(name));
                    p.forms[i] = std::move(form);
                    return true;
                }
            }
            // zero and two are never chosen (their counts show the other form),
            // so a message that writes them is a mistake worth reporting.
            return fail(QStringLiteral("unknown plural form '%1'").arg(name));
        }
        // For select, other goes to its own slot instead of the named list.
        if (name == u"other") {
            p.otherCase = std::move(form);
            return true;
        }
        for (const auto &c : p.cases) {
            if (c.first == name)
                return fail(QStringLiteral("case '%1' given twice").arg(name));
        }
        // Named cases keep their written order; formatting takes the first whose name matches.
        p.cases.emplace_back(name, std::move(form));
        return true;
    }
};

void formatParts(const Parts &parts, const std::vector<MessageArg> &args,
                 const Message::PluralChooser &choose, QString &out)
{
    for (const Part &p : parts) {
        // An index past the given arguments leaves arg null; such a placeholder shows nothing and
        // plural and select fall back to other.
        const MessageArg *arg = p.index >= 0 && size_t(p.index) < args.size() ? &args[size_t(p.index)] : nullptr;
        switch (p.kind) {
        case Part::Kind::literal:
            out += p.text;
            break;
        case Part::Kind::argument:
            if (arg)
                out += arg->text();
            break;
        case Part::Kind::plural: {
            const auto other = size_t(PluralForm::other);
            size_t form = other;
            // Example: a count of 1 with a one-form takes it; a count of 1 without one goes to the
            // chooser; a count of 5 for which the chooser returns few takes few, or other when the
            // message has no few form.
            if (arg && arg->count()) {
                const int n = *arg->count();
                const auto one = size_t(PluralForm::one);
                if (n == 1 && p.forms[one])
                    form = one;
                else
                    form = size_t(choose ? choose(n) : PluralForm::other);
            }
            // The parser demands an other form, so this fallback always finds one in a parsed
            // message.
            if (!p.forms[form])
                form = other;
            formatParts(*p.forms[form], args, choose, out);
            break;
        }
        case Part::Kind::select: {
            const Parts *chosen = &p.otherCase;
            if (arg) {
                for (const auto &c : p.cases) {
                    // Matching is on the argument's shown text, so the number 3 selects a case
                    // named "3".
                    if (c.first == arg->text()) {
                        chosen = &c.second;
                        break;
                    }
                }
            }
            formatParts(*chosen, args, choose, out);
            break;
        }
        }
    }
}

void collectShape(const Parts &parts, Message::Shape &shape)
{
    for (const Part &p : parts) {
        if (p.kind == Part::Kind::literal)
            continue;
        // The count is the highest index plus one, not the number of distinct arguments: a message
        // using only "{2}" reports 3.
        shape.argumentCount = std::max(shape.argumentCount, p.index + 1);
        if (p.kind == Part::Kind::plural) {
            shape.pluralArguments.insert(p.index);
            for (const auto &f : p.forms) {
                if (f)
                    collectShape(*f, shape);
            }
        } else if (p.kind == Part::Kind::select) {
            // Every select gets "other" in its name set even though it sits outside the named
            // cases.
            auto &names = shape.selectCases[p.index];
            names.insert(QStringLiteral("other"));
            for (const auto &c : p.cases) {
                names.insert(c.first);
                collectShape(c.second, shape);
            }
            collectShape(p.otherCase, shape);
        }
    }
}

} // namespace

std::optional<Message> Message::parse(const QString &source, QString *error)
{
    Parser parser(source);
    auto parts = parser.run(error);
    if (!parts)
        return std::nullopt;
    Message m;
    m.top = std::move(*parts);
    return m;
}

QString Message::format(const std::vector<MessageArg> &args, const PluralChooser &choose) const
{
    QString out;
    formatParts(top, args, choose, out);
    return out;
}

// Only top-level parts are checked; one argument, plural or select anywhere at the top makes the
// message not plain.
bool Message::isPlain() const
{
    for (const Part &p : top) {
        if (p.kind != Part::Kind::literal)
            return false;
    }
    return true;
}

QString Message::plainText() const
{
    // Non-literal parts are skipped, so for a message that is not plain this is only its top-level
    // literal text.
    QString out;
    for (const Part &p : top) {
        if (p.kind == Part::Kind::literal)
            out += p.text;
    }
    return out;
}

Message::Shape Message::shape() const
{
    Shape s;
    collectShape(top, s);
    return s;
}

} // namespace ovrin
