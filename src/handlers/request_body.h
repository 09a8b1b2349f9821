// The bytes that came with a command. They are binary, or Base64 where they came as the text of an HTTP request.
#pragma once

#include <cstdint>

struct CommandStruct;

// False, with both logged, when the lengths differ.
bool CheckDataLength(uint64_t needed, uint64_t received);

// The same for a body and the length that the page has announced. Base64 passes, whatever its length.
bool HasAnnouncedLength(const CommandStruct& command, uint64_t length);

// Makes the body binary. False, with the reason logged, when it is Base64 of nothing.
bool DecodeBody(CommandStruct& command);
