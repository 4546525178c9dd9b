#pragma once

#include <filesystem>
#include <string>

// A self-signed certificate for 127.0.0.1, written as PEM files into a folder of its own that
// goes with the object.
class Certificate {
public:
    Certificate();
    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    std::string cert_file() const { return (dir_ / "cert.pem").string(); }
    std::string key_file() const { return (dir_ / "key.pem").string(); }

private:
    std::filesystem::path dir_;
};
