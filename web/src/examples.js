// The page's examples: each source with the board wiring it expects, so
// that choosing one wires the board for it.
import blink from '../../examples/blink.asm';
import blinkBoard from '../../examples/blink.board.json';
import helloUart from '../../examples/hello_uart.asm';
import helloUartBoard from '../../examples/hello_uart.board.json';
import segments from '../../examples/segments.asm';
import segmentsBoard from '../../examples/segments.board.json';
import leds from '../../examples/leds.asm';
import ledsBoard from '../../examples/leds.board.json';
import buttons from '../../examples/buttons.asm';
import buttonsBoard from '../../examples/buttons.board.json';
import counter7seg from '../../examples/counter7seg.asm';
import counter7segBoard from '../../examples/counter7seg.board.json';
import keypad from '../../examples/keypad.asm';
import keypadBoard from '../../examples/keypad.board.json';
import lcd4bit from '../../examples/lcd_4bit.asm';
import lcd4bitBoard from '../../examples/lcd_4bit.board.json';
import lcd8bit from '../../examples/lcd_8bit.asm';
import lcd8bitBoard from '../../examples/lcd_8bit.board.json';
import uartEcho from '../../examples/uart_echo.asm';
import uartEchoBoard from '../../examples/uart_echo.board.json';

// {name, title, text, wiring}; the first three are the page's first examples.
export const EXAMPLES = [
  { name: 'blink.asm', title: 'blink.asm: LED on P1.0', text: blink, wiring: blinkBoard },
  { name: 'hello_uart.asm', title: 'hello_uart.asm: serial text', text: helloUart, wiring: helloUartBoard },
  { name: 'segments.asm', title: 'segments.asm: 7-segment digits', text: segments, wiring: segmentsBoard },
  { name: 'leds.asm', title: 'leds.asm: running light on eight LEDs', text: leds, wiring: ledsBoard },
  { name: 'buttons.asm', title: 'buttons.asm: switches, buttons and interrupts', text: buttons, wiring: buttonsBoard },
  { name: 'counter7seg.asm', title: 'counter7seg.asm: multiplexed 7-segment counter', text: counter7seg, wiring: counter7segBoard },
  { name: 'keypad.asm', title: 'keypad.asm: 4x4 keypad read by an interrupt', text: keypad, wiring: keypadBoard },
  { name: 'lcd_4bit.asm', title: 'lcd_4bit.asm: character LCD, 4-bit with busy flag', text: lcd4bit, wiring: lcd4bitBoard },
  { name: 'lcd_8bit.asm', title: 'lcd_8bit.asm: character LCD, 8-bit with delays', text: lcd8bit, wiring: lcd8bitBoard },
  { name: 'uart_echo.asm', title: 'uart_echo.asm: echo through the terminal', text: uartEcho, wiring: uartEchoBoard },
];
export default EXAMPLES;
