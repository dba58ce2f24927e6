"""The exception of the quorvex package (raised by its native part too)."""


class Error(RuntimeError):
    """A camera operation failed.

    ``code`` is the device's error code and ``device_text`` the device's own
    text for it; ``code`` is None when the failure was on the host side (no
    module, no such camera, a closed camera, a file that cannot be written).
    ``refused`` lists the values a settings file could not apply, as (name,
    value, reason text); it is empty for every other failure.
    """

    def __init__(self, message, code=None, device_text=""):
        super().__init__(message)
        self.code = code
        self.device_text = device_text
        self.refused = []
