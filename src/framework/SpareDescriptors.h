#pragma once
// Descriptors held in reserve for the error box. With none left the box
// still needs a few to draw: the font file of its text, a shared-memory
// buffer for each window on Wayland. Servers keep spares for the same
// reason. Nothing to hold on Windows, where windows are not descriptors.

#include <vector>

class SpareDescriptors {
public:
    explicit SpareDescriptors(int count);
    ~SpareDescriptors();
    SpareDescriptors(const SpareDescriptors&) = delete;
    SpareDescriptors& operator=(const SpareDescriptors&) = delete;

    // How many are held now.
    int Held() const { return static_cast<int>(fds_.size()); }

    // Frees them for what comes next, until the object is destroyed; then
    // as many are taken back as can be (the rest at the next release).
    class Released {
    public:
        explicit Released(SpareDescriptors& spares);
        ~Released();
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        SpareDescriptors& spares_;
    };

private:
    void Release();
    void Take();

    int count_;
    std::vector<int> fds_;
};
