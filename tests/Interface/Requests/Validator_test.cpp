/*
 * Checks which parameter values Validator accepts and the text it gives for the others. A value
 * that passes yields nullopt; one outside its list yields the field name and the allowed values,
 * and the same text is printed to standard output.
 */
#include "Interface/Requests/Validator.hpp"

#include <gtest/gtest.h>

#include "Interface/Requests/Parameters.hpp"
#include "common/ConsoleLine.hpp"

namespace dlp {

TEST(Validator, InRulesNameTheFieldAndListTheValues) {
    struct Case {
        std::optional<std::string> got, want;
    };
    const Case cases[] = {
        {Validator(SwitchConfigParameter{0}), std::nullopt},  // zero is checked like any value
        {Validator(SwitchConfigParameter{1}), std::nullopt},
        {Validator(SwitchConfigParameter{5}), "Status is not in params [0 1]"},
        {Validator(SwitchConfigParameter{-1}), "Status is not in params [0 1]"},
        {Validator(PrinterSwitchParameter{2}), std::nullopt},
        {Validator(PrinterSwitchParameter{3}), "Status is not in params [0 1 2]"},
        {Validator(ConfigPolicyParameter{"o", "f", "h", "d", 0}),
         "TransferChanel is not in params [1 2]"},
        {Validator(ConfigPolicyParameter{"o", "f", "h", "d", 2}), std::nullopt},
        {Validator(PrinterConfirmParameter{"x", 99}), std::nullopt},  // no rules: always passes
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Validator, PrintsTheErrorLine) {
    // The capture must exist before the call, since the line is printed while Validator runs. It
    // is the returned text with a prefix and a newline.
    const dlp::ConsoleCapture console;
    Validator(SwitchConfigParameter{2});
    EXPECT_EQ(console.Stdout(), "err: Status is not in params [0 1]\n");
}

}  // namespace dlp
