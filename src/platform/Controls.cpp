// SPDX-License-Identifier: MIT
// The window layer's components, its menus and the running of event handlers.
#include "platform/Controls.h"

#include <algorithm>
#include <stdexcept>

// Components form a tree: each enters its owner's list when made and leaves it when destroyed, and
// an owner deletes what is left. Event handlers run through SafeCall, which reports failures to
// this object and drops them while it is null.
TApplication* Application = nullptr;

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    // Each deleted component's destructor takes it off this list, which is what ends the loop.
    while (!components_.empty())
        delete components_.back();
}

void SafeCall(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        if (Application)
            Application->ShowException(error);
    } catch (...) {
        if (Application)
            Application->ShowException(std::runtime_error("Unknown failure"));
    }
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::Click()
{
    // Calling an empty handler would throw, and SafeCall would show that as an error.
    if (OnClick)
        SafeCall([&] { OnClick(this); });
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner) {}
