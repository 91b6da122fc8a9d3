-- Prints what the ROM left in RAM and on the screen when the machine stops.
local program = manager.machine.devices[":maincpu"].spaces["program"]
emu.register_stop(function()
    local screen = ""
    for address = 0x3C00, 0x3C0A do
        local byte = program:read_u8(address) & 0x7F
        screen = screen .. (byte < 0x20 and "." or string.char(byte))
    end
    print(string.format("probe: marks %02X %02X %02X screen [%s]",
        program:read_u8(0x4000), program:read_u8(0x4001), program:read_u8(0x4002), screen))
end)
