#pragma once
// Which method of the daemon serves each switch and each strategy dlpctl names.
#include <string_view>

#include "Interface/BusContract.hpp"

namespace dlpctl {

struct Channel {
    std::string_view name;
    const char* getter;  // null: the daemon has no method that reads this switch
    const char* setter;
};

inline constexpr Channel kChannels[] = {
    {"usb", dlp::method::kGetConfig, dlp::method::kSetConfig},
    {"burner", dlp::method::kGetBurnSwitch, dlp::method::kSetBurnSwitch},
    {"printer", dlp::method::kGetPrinterSwitch, dlp::method::kSetPrinterSwitch},
    {"watermark", dlp::method::kGetWatermarkSwitch, dlp::method::kSetWatermarkSwitch},
    {"screen", nullptr, dlp::method::kSetScreenRecordingSwitch},
};

struct Strategy {
    std::string_view name;
    const char* store;   // (ssas) for keyword lists, (ss) for the watermark
    const char* detail;  // replies one struct of the same fields
    bool keywords;       // a keyword list, not the watermark
};

inline constexpr Strategy kStrategies[] = {
    {"print", dlp::method::kPrinterStrategy, dlp::method::kPrinterStrategyDetail, true},
    {"burn", dlp::method::kBurnStrategy, dlp::method::kBurnStrategyDetail, true},
    {"watermark", dlp::method::kWatermarkStrategy, dlp::method::kWatermarkStrategyDetail, false},
};

// The media of an approved copy: ConfigPolicy's transfer channel.
struct Medium {
    std::string_view name;
    int channel;
};

inline constexpr Medium kMedia[] = {{"usb", 1}, {"disc", 2}};

template <class T, size_t N>
const T* FindByName(const T (&table)[N], std::string_view name) {
    for (const T& entry : table)
        if (entry.name == name) return &entry;
    return nullptr;
}

}  // namespace dlpctl
