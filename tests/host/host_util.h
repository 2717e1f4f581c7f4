// host_util.h: what every stand-in host test needs: loading a plug-in, argument lists, calls.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "standin.h"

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

}  // namespace hostutil
