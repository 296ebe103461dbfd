// Any body through the Cloudflare trace parser: no crash, and every kept entry came
// from a line that split at "=" into exactly two pieces.
#include "utils/cloudflare_trace.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto fields = CloudflareTrace::parse(body);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key().contains(QLatin1Char('=')) || it.value().contains(QLatin1Char('=')) ||
            it.key().contains(QLatin1Char('\n')) || it.value().contains(QLatin1Char('\n')))
            std::abort();
    }
    return 0;
}
