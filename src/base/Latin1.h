#pragma once

#include <string>
#include <string_view>

namespace varnel {

// Upper case in Latin-1: a-z and the accented small letters; ß, ÿ and ÷ have no capital here.
char UpperCaseLatin1(char c);
std::string UpperCaseLatin1(std::string_view text);

// The Latin-1 text in UTF-8, for terminals, JSON and pictures.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace varnel
