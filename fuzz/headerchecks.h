#pragma once
// What the RINEX header reader promises about any result, whatever the input: checked by every
// target that runs it.
#include "fuzzsupport.h"
#include "rinexheader.h"

namespace fuzz {

inline void CheckHeaderResult(const RinexHeaderInfo &info)
{
    FUZZ_CHECK(info.readError == !info.refusal.isEmpty(), "a refusal without its line, or a line without one");
    if (info.readError)
        FUZZ_CHECK(!info.result, "a refused file was accepted");
    else
        FUZZ_CHECK(info.result == (info.startFound && info.endFound && !info.antennaType.isEmpty()),
                   "result does not follow start, end and antenna type");
    FUZZ_CHECK(info.antennaType.size() <= 20, "an antenna type longer than its 20 columns");
}

} // namespace fuzz
