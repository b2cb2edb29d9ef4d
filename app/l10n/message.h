#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ovrin {

// One argument of a catalog message: the text it shows, and for an int the
// count that plural messages choose by.
class MessageArg
{
public:
    static MessageArg number(int n);
    static MessageArg string(const QString &s);
    // Any value by its plain text form; integers in plain decimal digits.
    static MessageArg object(const QVariant &v);

    const QString &text() const { return shown; }
    std::optional<int> count() const { return value; }

private:
    QString shown;
    std::optional<int> value;
};

// The plural forms a message can give. Counts that fall in the categories
// zero and two are shown with the other form, so those forms are not written.
enum class PluralForm { one, few, many, other };

// A parsed message: literal pieces, numbered arguments, and plural and
// select parts whose forms are messages again. Apostrophes, '#' and every
// other character outside braces are literal.
class Message
{
public:
    struct Part;
    using Parts = std::vector<Part>;

    struct Part
    {
        enum class Kind { literal, argument, plural, select };
        Kind kind = Kind::literal;
        QString text;  // literal
        int index = 0; // argument, plural, select
        // plural: indexed by PluralForm; a missing form is empty
        std::array<std::optional<Parts>, 4> forms;
        // select: the named cases in written order, then the other case
        std::vector<std::pair<QString, Parts>> cases;
        Parts otherCase;
    };

    // None (with `error` set) when the text is not a well-formed message.
    static std::optional<Message> parse(const QString &source, QString *error = nullptr);

    // The form of a count's plural category in the catalog's language.
    using PluralChooser = std::function<PluralForm(int count)>;

    // A count of exactly 1 takes the one-form when there is one; otherwise
    // `choose` decides, and a form the message lacks falls back to other.
    // Arguments beyond `args` show as empty text; a plural whose argument is
    // not a count takes its other form.
    QString format(const std::vector<MessageArg> &args, const PluralChooser &choose) const;

    // A message without arguments: its text as written.
    bool isPlain() const;
    QString plainText() const;

    // What callers and translations must agree on.
    struct Shape
    {
        int argumentCount = 0;                       // highest argument used, plus one
        std::set<int> pluralArguments;               // arguments that choose a plural form
        std::map<int, std::set<QString>> selectCases; // selector argument -> case names (with "other")
        bool operator==(const Shape &) const = default;
    };
    Shape shape() const;

    const Parts &parts() const { return top; }

private:
    Parts top;
};

} // namespace ovrin
