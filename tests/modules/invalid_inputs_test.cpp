// invalid_inputs_test: the table of tests/cases/invalid_inputs.txt run through the stand-in host:
// every argument that would make a plug-in read or write outside an array, with its message.
#include <gtest/gtest.h>

#include "case_table.h"
#include "gateway/catalogue.h"
#include "host_util.h"

namespace {

hostutil::args base_args(const std::string& plugin)
{
    hostutil::args a;
    for (const std::string& text : cases::invalid_inputs().base.at(plugin)) a.add(cases::make(text));
    return a;
}

}  // namespace

// Every base is a valid call with the plug-in's input count; every plug-in has cases.
TEST(InvalidInputsHost, EveryPluginHasAValidBase)
{
    for (int p = 0; p < gw::plugin_count; p++) {
        const gw::entry& e = gw::catalogue(static_cast<gw::plugin>(p));
        SCOPED_TRACE(e.name);
        ASSERT_EQ(cases::invalid_inputs().base.count(e.name), 1u);
        const hostutil::args in = base_args(e.name);
        ASSERT_EQ(static_cast<int>(in.v.size()), e.inputs);
        const standin::outcome r = hostutil::call(hostutil::plugin(e.name), e.outputs, in);
        EXPECT_FALSE(r.raised) << r.id << " " << r.text;
        int n = 0;
        for (const auto& c : cases::invalid_inputs().cases) n += c.plugin == e.name;
        EXPECT_GT(n, 0);
    }
}

TEST(InvalidInputsHost, RefusedWithTheInputNamed)
{
    for (const auto& c : cases::invalid_inputs().cases) {
        SCOPED_TRACE("invalid_inputs.txt line " + std::to_string(c.line) + ": " + c.text);
        hostutil::args in = base_args(c.plugin);
        for (const auto& w : c.with) in.set(w.k, cases::make(w.arg));
        const standin::outcome r = hostutil::call(hostutil::plugin(c.plugin), hostutil::row(c.plugin).outputs, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.text, c.text);
        EXPECT_TRUE(r.out.empty()) << "a refused call returns nothing";
    }
}
