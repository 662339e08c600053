#pragma once

#include <optional>
#include <string>

namespace varnel {

// The file beside the settings that holds the web token.
inline constexpr const char* WebTokenFileName = "web.token";

// "<folder>/web.token".
std::string WebTokenPath(const std::string& folder);

// The token that pause and resume (and every read, beyond loopback) must bring. On the first
// start it is made: 32 random bytes from the kernel in hexadecimal, written to
// <folder>/web.token with mode 0600 under a name of its own and linked into place only when
// complete, so no one else can read it and a crash leaves no half token; `created` tells the
// caller to say where it is. Later starts read it back. A web.token that is not a regular file
// (a symbolic link, a FIFO), belongs to another user, can be read by group or others, or does
// not hold a token (16 to 256 of the characters a Bearer token may have) is refused: nothing,
// and `error` names the file and what is wrong with it.
std::optional<std::string> LoadOrCreateWebToken(const std::string& folder, bool& created,
                                                std::string& error);

}  // namespace varnel
