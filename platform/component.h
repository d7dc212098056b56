#pragma once
// The base classes of the desktop layer's objects.
#include <memory>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// A component owns the components created with it as owner and destroys
// them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

private:
    std::vector<std::unique_ptr<TComponent>> owned_;
    TComponent* owner_;
};
