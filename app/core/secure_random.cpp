/*
 * Fills a buffer of the requested length from the system's random source and returns it only once
 * it is full.
 */
#include "core/secure_random.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <sys/random.h>

#include <cerrno>
#endif

QByteArray secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
#ifdef _WIN32
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
        static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
        throw std::runtime_error("the system's random source failed");
#else
    qsizetype filled = 0;
    // getrandom may give fewer bytes than asked: with 300 wanted and 256 received, the next pass
    // asks for 44 at offset 256.
    while (filled < count) {
        const ssize_t got = getrandom(bytes.data() + filled, std::size_t(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("the system's random source failed");
        }
        filled += got;
    }
#endif
    return bytes;
}
