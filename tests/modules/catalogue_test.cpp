// catalogue_test: what every plug-in shares, driven by the counts table (tests/cases/counts.txt),
// which the error catalogue (gateway/catalogue.h) must agree with, and the worked examples
// (tests/support/examples.h): the examples' outputs whatever nlhs, the count errors, and the
// class of the index outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "case_table.h"
#include "host_util.h"

namespace {

using hostutil::args;
using hostutil::call;

const gw::entry& entry(int p) { return gw::catalogue(static_cast<gw::plugin>(p)); }

struct counts {
    std::string name;
    int fewest, inputs, outputs;  // inputs fewest..inputs
    std::string input_id, input_text, output_id, output_text;
};

// The rows of counts.txt, in catalogue order.
const std::vector<counts>& table()
{
    static const std::vector<counts> t = [] {
        std::vector<counts> r;
        std::ifstream in(std::string(CASES_DIR) + "/counts.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> f = cases::split(line, " | ");
            const std::size_t dash = f.at(1).find('-');
            const int most = std::stoi(dash == std::string::npos ? f.at(1) : f.at(1).substr(dash + 1));
            r.push_back({f.at(0), std::stoi(f.at(1)), most, std::stoi(f.at(2)), f.at(3), f.at(4), f.at(5), f.at(6)});
        }
        return r;
    }();
    return t;
}

// Arguments every reader refuses (a 2-by-2 double), n of them.
args refused(int n)
{
    args a;
    for (int k = 0; k < n; k++) a.add(standin::doubles({1, 2, 3, 4}, 2, 2));
    return a;
}

}  // namespace

TEST(CatalogueHost, CountsAndExamplesOfEveryPlugin)
{
    ASSERT_EQ(table().size(), static_cast<std::size_t>(gw::plugin_count));
    ASSERT_EQ(ex::all().size(), static_cast<std::size_t>(gw::plugin_count));
    for (int p = 0; p < gw::plugin_count; p++) {
        const gw::entry& e = entry(p);
        const counts& c = table()[static_cast<std::size_t>(p)];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.inputs, e.inputs);
        EXPECT_EQ(c.fewest, e.fewest_inputs < 0 ? e.inputs : e.fewest_inputs);
        EXPECT_EQ(c.outputs, e.outputs);
        EXPECT_EQ(c.input_id, e.input_count_id);
        EXPECT_EQ(c.input_text, e.input_count_text);
        EXPECT_EQ(c.output_id, e.output_count_id);
        EXPECT_EQ(c.output_text, e.output_count_text);
        EXPECT_EQ(ex::all()[static_cast<std::size_t>(p)].plugin, e.name) << "examples in catalogue order";
        EXPECT_EQ(static_cast<int>(ex::of(e.name).in.size()), e.inputs);
        EXPECT_EQ(static_cast<int>(ex::of(e.name).out.size()), e.outputs);
    }
}

// nlhs = 0 still fills the first slot; every slot asked for is filled.
TEST(CatalogueHost, WorkedExamplesEveryOutputWhateverNlhs)
{
    for (const ex::example& x : ex::all()) {
        for (int nlhs = 0; nlhs <= static_cast<int>(x.out.size()); nlhs++) {
            SCOPED_TRACE(x.plugin + " nlhs " + std::to_string(nlhs));
            const standin::outcome r = call(hostutil::plugin(x.plugin), nlhs, hostutil::example_args(x.plugin));
            ASSERT_FALSE(r.raised) << r.id << " " << r.text;
            ASSERT_EQ(r.out.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
            for (std::size_t k = 0; k < r.out.size(); k++) {
                hostutil::expect_output(r.out[k].get(), x.out[k].want);
                EXPECT_EQ(mxGetClassID(r.out[k].get()), x.out[k].class_of ? mxINT64_CLASS : mxDOUBLE_CLASS);
            }
        }
    }
}

// Too few or too many inputs, too many outputs, both: the input count is checked first, and
// both counts before any argument is read.
TEST(CatalogueHost, CountErrorsInputsFirst)
{
    for (const counts& e : table()) {
        const int lo = e.fewest, in = e.inputs, out = e.outputs;
        const struct {
            int inputs, nlhs;
            bool input_error;
        } cases[] = {
            {lo - 1, 1, true},       {in + 1, 1, true},       {lo - 1, out, true},     {in + 1, out, true},
            {in, out + 1, false},    {in, out + 2, false},    {lo - 1, out + 1, true}, {in + 1, out + 1, true},
            {lo - 1, out + 2, true}, {0, 1, true},           {lo, out + 1, false},
        };
        for (const auto& c : cases) {
            if (c.inputs < 0) continue;
            for (bool valid : {true, false}) {
                SCOPED_TRACE(testing::Message() << e.name << ": " << c.inputs << " in, " << c.nlhs << " out, "
                                                << (valid ? "the example's" : "refused") << " arguments");
                args a = valid ? hostutil::example_args(e.name) : refused(in);
                while (static_cast<int>(a.v.size()) > c.inputs) a.drop_last();
                while (static_cast<int>(a.v.size()) < c.inputs) a.add(standin::scalar(1));
                const standin::outcome r = call(hostutil::plugin(e.name), c.nlhs, a);
                ASSERT_TRUE(r.raised);
                EXPECT_EQ(r.id, c.input_error ? e.input_id : e.output_id);
                EXPECT_EQ(r.text, c.input_error ? e.input_text : e.output_text);
                EXPECT_TRUE(r.out.empty());
            }
        }
    }
}

// Each index output takes the class of its named input, int64 or uint64, whatever the class of
// the other index inputs; the elements keep their 64 bits.
TEST(CatalogueHost, IndexOutputsTakeTheClassOfTheNamedInput)
{
    for (const ex::example& x : ex::all()) {
        // which inputs go uint64: only one named input, every int64 input, all but a named one
        std::vector<int> named;
        for (const ex::output& o : x.out)
            if (o.class_of > 0 && std::find(named.begin(), named.end(), o.class_of) == named.end()) named.push_back(o.class_of);
        for (int k : named) {
            for (int variant = 0; variant < 3; variant++) {
                SCOPED_TRACE(testing::Message() << x.plugin << ", input " << k << ", variant " << variant);
                args a = hostutil::example_args(x.plugin);
                for (std::size_t j = 0; j < x.in.size(); j++) {
                    const ex::array& in = x.in[j];
                    const bool is_k = static_cast<int>(j) + 1 == k;
                    if (in.k != ex::kind::i64 || (variant == 0 && !is_k) || (variant == 2 && is_k)) continue;
                    a.set(static_cast<int>(j) + 1,
                          standin::uint64s(std::vector<std::uint64_t>(in.v.begin(), in.v.end()), in.rows, in.cols));
                }
                const standin::outcome r = call(hostutil::plugin(x.plugin), static_cast<int>(x.out.size()), a);
                ASSERT_FALSE(r.raised) << r.id << " " << r.text;
                for (std::size_t o = 0; o < x.out.size(); o++) {
                    hostutil::expect_output(r.out[o].get(), x.out[o].want);
                    const int of = x.out[o].class_of;
                    const bool u = of > 0 && (variant == 1 || (variant == 0 ? of == k : of != k));
                    EXPECT_EQ(mxGetClassID(r.out[o].get()), !of ? mxDOUBLE_CLASS : u ? mxUINT64_CLASS : mxINT64_CLASS)
                        << "output " << o + 1;
                }
            }
        }
    }
}
