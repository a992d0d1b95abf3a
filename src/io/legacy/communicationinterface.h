#pragma once

/// An empty marker class kept beside `CommunicationDevice` for classes that want to say
/// they take part in device communication.
class CommunicationInterface
{
public:
    CommunicationInterface() = default;
};
