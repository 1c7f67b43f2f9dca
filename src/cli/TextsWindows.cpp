#include "cli/Texts.h"

void ReadMessageLocale() {}

const char* Tr(const char* english)
{
    return english;
}
