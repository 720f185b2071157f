// Any stream of bytes from a device server speaking Telnet with COM Port Control: the codec
// never faults, gives out no more data than came in, decodes the same however the stream is
// cut (the first input byte picks the cut), owes the server a bounded answer, and once ready
// gives back exactly the data that was escaped for it.
#include "FuzzCheck.h"
#include "link/Rfc2217Codec.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = stream.isEmpty() ? 0 : data[0] % (stream.size() + 1);

    Rfc2217Codec whole;
    const QByteArray decoded = whole.Decode(stream);
    const QByteArray replies = whole.TakeReplies();
    FUZZ_CHECK(decoded.size() <= stream.size());
    // At most a three-byte answer per three-byte command, and the line requests once.
    FUZZ_CHECK(replies.size() <= stream.size() + 64);

    Rfc2217Codec pieces;
    QByteArray joined = pieces.Decode(stream.first(cut));
    joined += pieces.Decode(stream.sliced(cut));
    FUZZ_CHECK(joined == decoded);
    FUZZ_CHECK(pieces.TakeReplies() == replies);
    FUZZ_CHECK(pieces.state() == whole.state());

    // The stream as data: escaped by a peer in binary mode, it comes back as it was.
    Rfc2217Codec ready;
    const QByteArray agree = QByteArray::fromHex("fffb00fffd00fffd2c");
    ready.Decode(agree);
    FUZZ_CHECK(ready.Decode(ready.Encode(stream)) == stream.toByteArray());
    return 0;
}
