/*
 * Keeps an ownership tree of components: constructing one with an owner appends it to the owner's
 * list, and destroying an owner deletes its children, newest first.
 */
#include "framework/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->Insert(this);
}

TComponent::~TComponent() {
    // Last-created first, so a component never outlives one that it was made after.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // Cleared before the delete, so the child's destructor does not call Remove on this owner
        // while the loop empties the list.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_)
        owner_->Remove(this);
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
}

void TComponent::Remove(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
}
