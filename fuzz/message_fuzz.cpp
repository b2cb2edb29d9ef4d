// Catalog messages of any shape: parsing and formatting never crash.

#include "input.h"

#include "l10n/message.h"

using namespace ovrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Long enough for messages nested deep.
    if (size > 64 * 1024)
        return 0;
    const QString source = fuzz::text(data, size);
    QString error;
    const auto message = Message::parse(source, &error);
    if (!message)
        return 0;
    message->shape();
    if (message->isPlain())
        message->plainText();
    const std::vector<MessageArg> args{MessageArg::number(1), MessageArg::number(3), MessageArg::string(source),
                                       MessageArg::number(-7)};
    message->format(args, [](int n) { return n % 10 == 2 ? PluralForm::few : PluralForm::other; });
    message->format({}, [](int) { return PluralForm::many; });
    return 0;
}
