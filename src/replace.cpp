// SPDX-License-Identifier: MIT
// The commit of a run's outputs, all of them or none, over the steps each
// system's replacement takes.
#include "replace.h"

namespace romblk::host {

bool replacement::failed(int error, fault_place where)
{
    error_ = error;
    where_ = where;
    return false;
}

bool commit_all(std::span<replacement* const> outputs, std::size_t& failed)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->prepare()) {
            failed = i;
            return false;
        }
    }
    // A rename is undone in one step and a copy in place by another copy:
    // the renames go first, so that a failing one costs no copy.
    for (const bool in_place : {false, true}) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i]->copies_in_place() != in_place) {
                continue;
            }
            if (!outputs[i]->take_place()) {
                failed = i;
                for (std::size_t j = outputs.size(); j-- > 0;) {
                    outputs[j]->put_back();
                }
                return false;
            }
        }
    }
    for (replacement* const out : outputs) {
        out->settle();
    }
    return true;
}

} // namespace romblk::host
