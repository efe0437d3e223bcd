import { useEffect, useRef } from 'preact/hooks';
import { t } from '../i18n/texts';
import { sanitize } from './sanitize';
import { serializeChildren } from './xhtml';

interface FormattedEditorProps {
  id: string;
  labelId: string;
  value: string;
  onChange: (xhtml: string) => void;
}

type Command = { key: string; run: () => void };

function exec(command: string, value?: string): void {
  // The browser's editing commands: what they write passes through the sanitizer below.
  document.execCommand(command, false, value);
}

// The formatted view of an XHTML field: paragraphs, headings, bold, italic, lists, links and
// images by address, with no tags to write. The field's text is written again (from what the view
// holds, through the allow-list) only once the user has edited here.
export function FormattedEditor({ id, labelId, value, onChange }: FormattedEditorProps) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.replaceChildren(sanitize(value));
    exec('defaultParagraphSeparator', 'p');
  }, []);
  const changed = () => {
    if (box.current) onChange(serializeChildren(sanitize(box.current.innerHTML)));
  };
  const commands: Command[] = [
    { key: 'paragraph', run: () => exec('formatBlock', 'p') },
    { key: 'heading', run: () => exec('formatBlock', 'h2') },
    { key: 'bold', run: () => exec('bold') },
    { key: 'italic', run: () => exec('italic') },
    { key: 'bullets', run: () => exec('insertUnorderedList') },
    { key: 'numbers', run: () => exec('insertOrderedList') },
    {
      key: 'link',
      run: () => {
        const address = window.prompt(t('editor.link_address'));
        if (address) exec('createLink', address);
      },
    },
    {
      key: 'image',
      run: () => {
        const address = window.prompt(t('editor.image_address'));
        if (address) exec('insertImage', address);
      },
    },
  ];
  return (
    <div class="formatted">
      <div class="formatted__tools" role="toolbar" aria-label={t('editor.tools')} aria-controls={id}>
        {commands.map((c) => (
          <button
            key={c.key}
            type="button"
            class="tool"
            // Keeps the selection in the text while the button is pressed.
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              box.current?.focus();
              c.run();
              changed();
            }}
          >
            {t(`editor.${c.key}`)}
          </button>
        ))}
      </div>
      <div
        id={id}
        ref={box}
        class="formatted__text markup"
        contentEditable
        role="textbox"
        aria-multiline="true"
        aria-labelledby={labelId}
        onInput={changed}
      />
    </div>
  );
}
