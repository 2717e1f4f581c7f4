// host_util.h: what every stand-in host test needs: loading a plug-in, argument lists, calls.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/catalogue.h"
#include "standin.h"
#include "tests/support/examples.h"

namespace hostutil {

// The plug-in's module from the build, loaded once.
inline const standin::module& plugin(const std::string& name)
{
    static std::map<std::string, standin::module> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(std::piecewise_construct, std::forward_as_tuple(name),
                            std::forward_as_tuple(std::string(MODULE_DIR) + "/" + name + ".so"))
                 .first;
    return it->second;
}

// The catalogue row of a plug-in named in a test.
inline const gw::entry& row(const std::string& name)
{
    for (int p = 0; p < gw::plugin_count; p++)
        if (name == gw::plugin_names[p]) return gw::catalogue(static_cast<gw::plugin>(p));
    throw std::invalid_argument("no plug-in " + name);
}

// An argument list that owns its arrays; set(k, a) replaces input k (1-based).
struct args {
    std::vector<standin::array> v;
    args& add(standin::array a)
    {
        v.push_back(std::move(a));
        return *this;
    }
    args& set(int k, standin::array a)
    {
        v[static_cast<std::size_t>(k - 1)] = std::move(a);
        return *this;
    }
    args& drop_last()
    {
        v.pop_back();
        return *this;
    }
    std::vector<const mxArray*> list() const
    {
        std::vector<const mxArray*> p;
        for (const auto& a : v) p.push_back(a.get());
        return p;
    }
};

// Calls a module and checks what every call must satisfy: no misuse of the host, nothing leaked.
inline standin::outcome call(const standin::module& mod, int nlhs, const args& in)
{
    const std::size_t before = standin::live_arrays();
    standin::outcome r = mod.call(nlhs, in.list());
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    std::size_t returned = 0;
    for (const auto& a : r.out) returned += a != nullptr;
    EXPECT_EQ(standin::live_arrays(), before + returned) << "arrays leaked by the call";
    return r;
}

// An array of a worked example, made in the stand-in host.
inline standin::array build(const ex::array& a)
{
    switch (a.k) {
    case ex::kind::i64: return standin::int64s(a.v, a.rows, a.cols);
    case ex::kind::dbl: return standin::doubles(std::vector<double>(a.v.begin(), a.v.end()), a.rows, a.cols);
    case ex::kind::chr: return standin::make(mxCHAR_CLASS, a.rows, a.cols);
    case ex::kind::cell: return standin::make(mxCELL_CLASS, a.rows, a.cols);
    case ex::kind::strct: return standin::make(mxSTRUCT_CLASS, a.rows, a.cols);
    case ex::kind::sparse: {
        std::vector<std::size_t> colptr{0}, rowidx;
        std::vector<double> x;
        for (std::size_t j = 0; j < a.cols; j++) {
            for (std::size_t i = 0; i < a.rows; i++)
                if (a.v[j * a.rows + i]) rowidx.push_back(i), x.push_back(static_cast<double>(a.v[j * a.rows + i]));
            colptr.push_back(rowidx.size());
        }
        return standin::sparse(a.rows, a.cols, colptr, rowidx, x);
    }
    }
    return nullptr;
}

// The worked example's inputs of a plug-in.
inline args example_args(const std::string& plugin)
{
    args r;
    for (const ex::array& a : ex::of(plugin).in) r.add(build(a));
    return r;
}

// Checks an output against the worked example's: shape and elements (class aside).
inline void expect_output(const mxArray* got, const ex::array& want)
{
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(mxGetM(got), want.rows);
    EXPECT_EQ(mxGetN(got), want.cols);
    if (want.k == ex::kind::sparse) {
        ASSERT_TRUE(mxIsSparse(got));
        const standin::sparse_matrix m = standin::sparse_values(got);
        std::vector<double> dense(m.rows * m.cols);
        for (std::size_t j = 0; j < m.cols; j++)
            for (std::size_t e = m.colptr[j]; e < m.colptr[j + 1]; e++) dense[j * m.rows + m.rowidx[e]] = m.x[e];
        EXPECT_EQ(dense, std::vector<double>(want.v.begin(), want.v.end()));
    } else if (want.k == ex::kind::dbl)
        EXPECT_EQ(standin::double_values(got), std::vector<double>(want.v.begin(), want.v.end()));
    else
        EXPECT_EQ(standin::int64_values(got), want.v);
}

}  // namespace hostutil
